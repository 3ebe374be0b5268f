// The tensor solver's memory: on one thread a call allocates nothing at all
// (the modes, the scattering matrix and the interface solves live on the
// stack), and whichever allocation of a threaded call is refused (a worker
// thread that cannot be had), the call completes with the bits of a call
// that had all its memory, or reports CALVERA_NO_MEMORY for every entry
// with every output NaN.

// Every operator new of this program counts and can be made to fail
// (support/counting_new.h).
#include "counting_new.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "public_stack.h"
#include "test_support.h"

namespace {

using namespace calvera_test;

struct Outcome {
    int32_t returned = -1;
    std::vector<double> values;
    std::vector<int32_t> status;
};

// A biaxial film and a gyrotropic one between air and glass, three
// wavelengths by five points.
Outcome solve(int32_t threads, long fail_after, bool for_good, long *allocations = nullptr) {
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
    const std::vector<double> wl = {0.5, 0.6, 0.7}, angles = {0.0, 0.3, 0.6, 0.9, 1.2},
                              az = {0.0, 0.0, 0.4, 0.4, 0.8};
    std::vector<calvera_complex> r(60);
    std::vector<double> T(60);
    Outcome o;
    o.status.assign(15, -1);
    const long before = g_allocations.load();
    (for_good ? g_exhaust_countdown : g_fail_countdown) = fail_after;
    o.returned = calvera_solve_tensor_4x4(&s, 3, wl.data(), 5, angles.data(), az.data(), r.data(),
                                          nullptr, nullptr, T.data(), o.status.data(), threads);
    g_fail_countdown = -1;
    g_exhaust_countdown = -1;
    if (allocations) *allocations = g_allocations.load() - before;
    for (const calvera_complex &z : r) o.values.insert(o.values.end(), {z.re, z.im});
    o.values.insert(o.values.end(), T.begin(), T.end());
    return o;
}

TEST(TensorAllocation, OneThreadAllocatesNothing) {
    long allocations = -1;
    const Outcome o = solve(1, -1, false, &allocations);
    EXPECT_EQ(o.returned, CALVERA_OK);
    EXPECT_EQ(allocations, 0);
}

TEST(TensorAllocation, EveryRefusedAllocationCompletesOrFailsTheWholeCall) {
    long used = 0;
    const Outcome full = solve(3, -1, false, &used);
    ASSERT_EQ(full.returned, CALVERA_OK);
    // Three threads: the workers the calling thread starts are allocations.
    EXPECT_GT(used, 0);
    for (long k = 0; k <= used; ++k)
        for (bool for_good : {false, true}) {
            const Outcome got = solve(3, k, for_good);
            const std::string what = "allocation " + std::to_string(k) + (for_good ? " on" : "");
            if (got.returned == CALVERA_NO_MEMORY) {
                for (int32_t s : got.status) EXPECT_EQ(s, CALVERA_NO_MEMORY) << what;
                for (double x : got.values) ASSERT_TRUE(written_nan(x)) << what;
                continue;
            }
            EXPECT_EQ(got.returned, full.returned) << what;
            EXPECT_EQ(got.status, full.status) << what;
            EXPECT_TRUE(same_values(got.values, full.values)) << what;
        }
}

}  // namespace
