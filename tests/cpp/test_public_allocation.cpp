// Working memory refused to the public entry points: whichever allocation
// of a call fails, the call either completes with the bits of a call that
// had all its memory (fewer workers, the same results) or reports
// CALVERA_NO_MEMORY for every entry with every output NaN; nothing in
// between, and nothing escapes to the host.

// Every operator new of this program counts and can be made to fail
// (support/counting_new.h).
#include "counting_new.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "public_stack.h"
#include "test_support.h"

namespace {

using namespace calvera_test;

// One call's outputs, flattened to doubles, and its statuses.
struct Outcome {
    int32_t returned = -1;
    std::vector<double> values;
    std::vector<int32_t> status;
};

using Call = std::function<Outcome()>;

// The refusal the next library call meets (set by refused()); arm() starts
// it just before the library call, so that the test's own allocations are
// never refused, and disarm() ends it just after.
long g_countdown = -1;
bool g_for_good = false;
void arm() { (g_for_good ? g_exhaust_countdown : g_fail_countdown) = g_countdown; }
void disarm() {
    g_fail_countdown = -1;
    g_exhaust_countdown = -1;
}

PublicStack film(int32_t sets = 1) {
    PublicStack s({isotropic(C(1.0)),
                   {C(2.3, 0.01), C(2.6, 0.02), 0.7, 0.4, 0.3},
                   isotropic(C(2.25, 1e-5), 50.0),
                   isotropic(C(1.0))},
                  sets);
    s.coherent = {1, 1, 0, 1};
    return s;
}

const std::vector<double> kWavelengths = {0.5, 0.6, 0.7};
const std::vector<double> kAngles = {0.0, 0.3, 0.6, 0.9, 1.2};
const std::vector<double> kAzimuths = {0.0, 0.0, 0.4, 0.4, 0.8};
const calvera_complex kPolarisation[2] = {{1.0, 0.0}, {0.0, 1.0}};

std::vector<double> flatten(const std::vector<Complex> &z) {
    std::vector<double> d;
    for (Complex c : z) d.insert(d.end(), {c.re, c.im});
    return d;
}

struct Case {
    const char *name;
    Call call;
    // Whether refusing the first of the library's allocations must fail
    // the call (the tensor solver allocates only its worker threads and
    // may complete without one).
    bool refusal_fails = true;
};

// A biaxial film and a gyrotropic one between air and glass through the
// tensor solver over the grid; *library_allocations (if given) counts the
// allocations of the library call alone.
Outcome tensor_solve(int32_t threads, long *library_allocations = nullptr) {
    std::vector<calvera_complex> eps(36, calvera_complex{0.0, 0.0});
    const calvera_complex p[3] = {{2.1, 0.01}, {2.5, 0.0}, {2.9, 0.02}};
    const double euler[3] = {0.3, 0.9, -0.4};
    eps[0] = eps[4] = eps[8] = calvera_complex{1.0, 0.0};
    calvera_tensor_of_principal(p, euler, &eps[9]);
    eps[18] = eps[22] = calvera_complex{2.4, 0.0};
    eps[26] = calvera_complex{2.3, 0.0};
    eps[21] = calvera_complex{0.0, 0.05};
    eps[19] = calvera_complex{0.0, -0.05};
    eps[27] = eps[31] = eps[35] = calvera_complex{2.25, 0.0};
    const std::vector<double> thickness = {0.0, 0.4, 1.3, 0.0};
    const calvera_tensor_stack s{4, 1, eps.data(), thickness.data(), nullptr};
    std::vector<Complex> r = complexes(60);
    std::vector<double> T = doubles(60);
    Outcome o;
    o.status = statuses(15);
    const long before = g_allocations.load();
    arm();
    o.returned =
        calvera_solve_tensor_4x4(&s, 3, kWavelengths.data(), 5, kAngles.data(), kAzimuths.data(),
                                 r.data(), nullptr, nullptr, T.data(), o.status.data(), threads);
    disarm();
    if (library_allocations) *library_allocations = g_allocations.load() - before;
    o.values = flatten(r);
    o.values.insert(o.values.end(), T.begin(), T.end());
    return o;
}

// The same films with the gyrotropic one incoherent through the tensor
// incoherent solver, and coherent through the tensor absorption.
Outcome tensor_incoherent(int32_t threads, long *library_allocations = nullptr) {
    std::vector<calvera_complex> eps(36, calvera_complex{0.0, 0.0});
    const calvera_complex p[3] = {{2.1, 0.01}, {2.5, 0.0}, {2.9, 0.02}};
    const double euler[3] = {0.3, 0.9, -0.4};
    eps[0] = eps[4] = eps[8] = calvera_complex{1.0, 0.0};
    calvera_tensor_of_principal(p, euler, &eps[9]);
    eps[18] = eps[22] = calvera_complex{2.4, 1e-5};
    eps[26] = calvera_complex{2.3, 0.0};
    eps[21] = calvera_complex{0.0, 0.05};
    eps[19] = calvera_complex{0.0, -0.05};
    eps[27] = eps[31] = eps[35] = calvera_complex{2.25, 0.0};
    const std::vector<double> thickness = {0.0, 0.4, 300.0, 0.0};
    const int32_t flags[4] = {1, 1, 0, 1};
    const calvera_tensor_stack s{4, 1, eps.data(), thickness.data(), flags};
    std::vector<double> m = doubles(32 * 15), power = doubles(4 * 15);
    Outcome o;
    o.status = statuses(15);
    const long before = g_allocations.load();
    arm();
    o.returned = calvera_solve_tensor_incoherent(&s, 3, kWavelengths.data(), 5, kAngles.data(),
                                                 kAzimuths.data(), m.data(), nullptr, power.data(),
                                                 o.status.data(), threads);
    disarm();
    if (library_allocations) *library_allocations = g_allocations.load() - before;
    o.values = m;
    o.values.insert(o.values.end(), power.begin(), power.end());
    return o;
}

Outcome tensor_absorption(int32_t threads, long *library_allocations = nullptr) {
    std::vector<calvera_complex> eps(36, calvera_complex{0.0, 0.0});
    const calvera_complex p[3] = {{2.1, 0.01}, {2.5, 0.0}, {2.9, 0.02}};
    const double euler[3] = {0.3, 0.9, -0.4};
    eps[0] = eps[4] = eps[8] = calvera_complex{1.0, 0.0};
    calvera_tensor_of_principal(p, euler, &eps[9]);
    eps[18] = eps[22] = calvera_complex{2.4, 0.01};
    eps[26] = calvera_complex{2.3, 0.0};
    eps[21] = calvera_complex{0.0, 0.05};
    eps[19] = calvera_complex{0.0, -0.05};
    eps[27] = eps[31] = eps[35] = calvera_complex{2.25, 0.0};
    const std::vector<double> thickness = {0.0, 0.4, 1.3, 0.0};
    const calvera_tensor_stack s{4, 1, eps.data(), thickness.data(), nullptr};
    std::vector<double> absorbed = doubles(10), r = doubles(5), t = doubles(5);
    Outcome o;
    o.status = statuses(5);
    const long before = g_allocations.load();
    arm();
    o.returned =
        calvera_tensor_absorption(&s, 0.6, 5, kAngles.data(), kAzimuths.data(), kPolarisation,
                                  absorbed.data(), r.data(), t.data(), o.status.data(), threads);
    disarm();
    if (library_allocations) *library_allocations = g_allocations.load() - before;
    o.values = absorbed;
    o.values.insert(o.values.end(), r.begin(), r.end());
    o.values.insert(o.values.end(), t.begin(), t.end());
    return o;
}

std::vector<Case> cases() {
    const int32_t nw = 3, np = 5;
    const size_t grid = 15;
    return {
        {"solve_tensor_4x4 (biaxial and gyrotropic films)", [] { return tensor_solve(3); }, false},
        {"solve_tensor_incoherent (an incoherent gyrotropic plate)",
         [] { return tensor_incoherent(3); }, false},
        {"tensor_absorption (biaxial and gyrotropic films)", [] { return tensor_absorption(3); },
         false},
        {"solve_4x4",
         [=] {
             PublicStack s = film(nw);
             s.coherent.clear();
             const calvera_stack v = s.view();
             std::vector<Complex> r = complexes(4 * grid);
             std::vector<double> T = doubles(4 * grid);
             Outcome o;
             o.status = statuses(grid);
             arm();
             o.returned = calvera_solve_4x4(&v, nw, kWavelengths.data(), np, kAngles.data(),
                                            kAzimuths.data(), r.data(), nullptr, nullptr, T.data(),
                                            o.status.data(), 3);
             disarm();
             o.values = flatten(r);
             o.values.insert(o.values.end(), T.begin(), T.end());
             return o;
         }},
        {"solve_2x2 (one set for every wavelength)",
         [=] {
             PublicStack s = film(1);
             s.coherent.clear();
             const calvera_stack v = s.view();
             std::vector<Complex> t = complexes(4 * grid);
             Outcome o;
             o.status = statuses(grid);
             arm();
             o.returned =
                 calvera_solve_2x2(&v, nw, kWavelengths.data(), np, kAngles.data(),
                                   kAzimuths.data(), t.data(), nullptr, o.status.data(), 2);
             disarm();
             o.values = flatten(t);
             return o;
         }},
        {"solve_incoherent (rows shared among threads)",
         [=] {
             const PublicStack s = film(nw);
             const calvera_stack v = s.view();
             Outcome o;
             o.values = doubles(4 * grid);
             o.status = statuses(grid);
             arm();
             o.returned = calvera_solve_incoherent(&v, nw, kWavelengths.data(), np, kAngles.data(),
                                                   kAzimuths.data(), nullptr, nullptr,
                                                   o.values.data(), o.status.data(), 2);
             disarm();
             return o;
         }},
        {"average_mueller",
         [=] {
             const PublicStack s = film(1);
             const calvera_stack v = s.view();
             const calvera_average a = {0.1, 2, 3, CALVERA_LINE_GAUSSIAN, 0.01, 2, 0, 0.0, 0};
             Outcome o;
             o.values = doubles(32 * np);
             o.status = statuses(np);
             arm();
             o.returned =
                 calvera_average_mueller(&v, &a, 0.6, np, kAngles.data(), kAzimuths.data(),
                                         o.values.data(), nullptr, nullptr, o.status.data(), 3);
             disarm();
             return o;
         }},
        {"absorption",
         [=] {
             PublicStack s = film(1);
             s.coherent.clear();
             const calvera_stack v = s.view();
             Outcome o;
             o.values = doubles(2 * np);
             o.status = statuses(np);
             arm();
             o.returned =
                 calvera_absorption(&v, 0.6, np, kAngles.data(), kAzimuths.data(), kPolarisation,
                                    o.values.data(), nullptr, nullptr, o.status.data(), 2);
             disarm();
             return o;
         }},
        {"field_profile",
         [=] {
             PublicStack s = film(1);
             s.coherent.clear();
             const calvera_stack v = s.view();
             const std::vector<double> z = {-0.1, 0.1, 0.35, 1.0};
             Outcome o;
             o.values = doubles(4);
             arm();
             o.returned = calvera_field_profile(&v, 0.6, 0.3, 0.2, kPolarisation, 4, z.data(),
                                                nullptr, o.values.data());
             disarm();
             o.status.assign(4, o.returned);
             return o;
         }},
    };
}

// The call with one allocation refused, or with memory running out.
Outcome refused(const Call &call, long countdown, bool for_good) {
    g_countdown = countdown;
    g_for_good = for_good;
    Outcome o = call();
    g_countdown = -1;
    return o;
}

void expect_complete_or_no_memory(const Outcome &got, const Outcome &full,
                                  const std::string &what) {
    if (got.returned == CALVERA_NO_MEMORY) {
        for (int32_t s : got.status) EXPECT_EQ(s, CALVERA_NO_MEMORY) << what;
        for (double x : got.values) ASSERT_TRUE(written_nan(x)) << what;
        return;
    }
    EXPECT_EQ(got.returned, full.returned) << what;
    EXPECT_EQ(got.status, full.status) << what;
    EXPECT_TRUE(same_values(got.values, full.values)) << what;
}

TEST(PublicAllocation, EveryRefusedAllocationCompletesOrFailsTheWholeCall) {
    for (const Case &c : cases()) {
        // A call with all its memory, and the most allocations any call
        // makes (the library's and the test's own: a countdown beyond the
        // library's refuses nothing).
        const long before = g_allocations.load();
        const Outcome full = c.call();
        const long used = g_allocations.load() - before;
        ASSERT_EQ(full.returned, CALVERA_OK) << c.name;
        bool some_failed = false;
        for (long k = 0; k <= used; ++k) {
            const Outcome got = refused(c.call, k, false);
            some_failed = some_failed || got.returned == CALVERA_NO_MEMORY;
            expect_complete_or_no_memory(
                got, full, std::string(c.name) + ", allocation " + std::to_string(k) + " refused");
            const Outcome out = refused(c.call, k, true);
            expect_complete_or_no_memory(
                out, full, std::string(c.name) + ", memory gone after " + std::to_string(k));
        }
        // Refusing the first of the library's allocations fails the call.
        if (c.refusal_fails) {
            EXPECT_TRUE(some_failed) << c.name;
        }
    }
}

// The tensor solver keeps its modes, its scattering matrix and its
// interface solves on the stack: on one thread a call allocates nothing.
TEST(PublicAllocation, TensorSolveOnOneThreadAllocatesNothing) {
    long allocations = -1;
    EXPECT_EQ(tensor_solve(1, &allocations).returned, CALVERA_OK);
    EXPECT_EQ(allocations, 0);
    // So do the incoherent solver and the absorption of tensor stacks.
    allocations = -1;
    EXPECT_EQ(tensor_incoherent(1, &allocations).returned, CALVERA_OK);
    EXPECT_EQ(allocations, 0);
    allocations = -1;
    EXPECT_EQ(tensor_absorption(1, &allocations).returned, CALVERA_OK);
    EXPECT_EQ(allocations, 0);
}

}  // namespace
