// Hostile inputs through the public entry points that take a stack and
// counts: every row spoils one thing of a valid call and states the outcome
// the decisions of the public API fix for it, for each entry point in
// turn. "Every entry" outcomes mean that status and every output of every
// entry the arrays hold were written (outputs NaN unless the code is
// CALVERA_OK); "nothing written" that every array keeps the host's bits.
// Output arrays start as a signalling-NaN sentinel that no computation
// produces.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "public_stack.h"
#include "test_support.h"

namespace {

using namespace calvera_test;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// The most negative value has no positive counterpart in 32 bits, so a check that negates it or
// subtracts from it would overflow. The rows use it besides plain negative counts for that reason.
const int32_t kIntMin = std::numeric_limits<int32_t>::min();
const int32_t kIntMax = std::numeric_limits<int32_t>::max();

// The order matters: name_of uses the enumerator's value as an index into its list of names.
enum class Entry { solve_4x4, solve_2x2, incoherent, average, absorption, field_profile };
// The rows run over this list, so a new enumerator is not exercised until it is added here as well
// as to name_of and run.
const Entry kEntries[] = {Entry::solve_4x4, Entry::solve_2x2,  Entry::incoherent,
                          Entry::average,   Entry::absorption, Entry::field_profile};
const char *name_of(Entry e) {
    const char *names[] = {"solve_4x4", "solve_2x2",  "incoherent",
                           "average",   "absorption", "field_profile"};
    return names[static_cast<int>(e)];
}

// A valid call of every entry point, and what a row may spoil. The arrays
// keep their sizes (3 wavelengths, 4 points) whatever counts are passed.
struct Call {
    // Four layers and three sets make the permittivity index layer + 4 * set, so eps_o[1 + 4 * 2]
    // is the first film at the third set. Thicknesses, angles and flags have one value per layer.
    PublicStack stack{{isotropic(C(1.0)),
                       {C(2.3, 0.01), C(2.6, 0.02), 0.7, 0.4, 0.3},
                       isotropic(C(1.8), 0.2),
                       isotropic(C(2.25))},
                      3};
    // The view points into the arrays of the stack, so a row that changes an element in place is
    // seen without a new view. The stack must be declared first, because members are initialised
    // in that order, and a copied Call would still point at the arrays of its source.
    calvera_stack view = stack.view();
    bool null_stack = false;
    // Three wavelengths by four points give the 12 entries of the grid calls. The calls for one
    // wavelength use the points alone.
    int32_t n_w = 3, n_p = 4, n_threads = 2;
    std::vector<double> wavelengths{0.5, 0.6, 0.7};
    std::vector<double> angles{0.0, 0.2, 0.4, 0.6}, azimuths{0.0, 0.0, 0.5, 0.5};
    bool null_angles = false, null_status = false;
    // The average runs over three spectral nodes, which is why the stack with three sets is valid
    // for it. The row that sets n_spectral to 0 breaks that match.
    calvera_average average{0.0, 0, 0, CALVERA_LINE_GAUSSIAN, 0.02, 3, 0, 0.0, 0};
    calvera_complex polarisation[2] = {{1.0, 0.0}, {0.0, 1.0}};

    Call() { view = stack.view(); }
    // The stack with one set (the entry points of one wavelength).
    calvera_stack one_set() const {
        calvera_stack v = view;
        // Only the valid count of 3 is turned into 1. A spoiled count such as 0 passes through
        // unchanged, so the entry points for one wavelength still meet the fault.
        if (v.n_sets == 3) v.n_sets = 1;
        return v;
    }
};

// What a call did: its return value, and per entry of the arrays its
// status and whether its outputs are NaN, finite or untouched.
struct Outcome {
    int32_t returned = -100;
    std::vector<int32_t> status;
    // Values are grouped by entry: with width w, entry k owns the values from w * k up to but not
    // including w * (k + 1).
    std::vector<std::vector<double>> outputs;  // one per output array, doubles
    size_t entries = 0;
    // The width follows from the array size: 4 complex values for 12 entries are 96 doubles, so 96
    // / 12 = 8 per entry. An array trimmed to nothing has width 0 and is passed over by the check.
    size_t width(size_t o) const { return outputs[o].size() / entries; }
};

// Flattening into real and imaginary parts lets one check cover complex and real outputs, and it
// catches an entry where only one of the two parts was written.
std::vector<double> as_doubles(const std::vector<Complex> &z) {
    std::vector<double> d;
    for (Complex c : z) d.insert(d.end(), {c.re, c.im});
    return d;
}

// The counts in the call may be spoiled, but the output arrays and the number of entries to
// inspect keep their valid sizes. That is how the check can find writes that should not have
// happened.
Outcome run(Entry e, const Call &c) {
    Outcome out;
    const calvera_stack *stack = c.null_stack ? nullptr : &c.view;
    const calvera_stack one = c.one_set();
    // Absorption and the field profile take this single-set stack. The average gets the full one,
    // because its sets belong to spectral nodes.
    const calvera_stack *stack1 = c.null_stack ? nullptr : &one;
    const double *angles = c.null_angles ? nullptr : c.angles.data();
    const size_t grid = 12, points = 4;
    switch (e) {
        case Entry::solve_4x4:
        case Entry::solve_2x2: {
            std::vector<Complex> r = complexes(4 * grid), t = complexes(4 * grid);
            std::vector<double> R = doubles(4 * grid), T = doubles(4 * grid);
            out.status = statuses(grid);
            // The sentinel array stays in the outcome even when the call gets a null pointer, so
            // the check has something to compare in both cases.
            int32_t *st = c.null_status ? nullptr : out.status.data();
            out.returned =
                e == Entry::solve_4x4
                    ? calvera_solve_4x4(stack, c.n_w, c.wavelengths.data(), c.n_p, angles,
                                        c.azimuths.data(), r.data(), t.data(), R.data(), T.data(),
                                        st, c.n_threads)
                    : calvera_solve_2x2(stack, c.n_w, c.wavelengths.data(), c.n_p, angles,
                                        c.azimuths.data(), t.data(), T.data(), st, c.n_threads);
            // The 2x2 solver has no reflection outputs. Adding r and R for it would leave
            // sentinels in the outcome, and the check would report them as entries that were not
            // written.
            if (e == Entry::solve_4x4) out.outputs = {as_doubles(r), R};
            out.outputs.push_back(as_doubles(t));
            out.outputs.push_back(T);
            out.entries = grid;
            break;
        }
        case Entry::incoherent: {
            // Each entry holds 32 doubles in both m and mn and 4 in p, so the 12 grid entries need
            // 384, 384 and 48.
            std::vector<double> m = doubles(32 * grid), mn = doubles(32 * grid),
                                p = doubles(4 * grid);
            out.status = statuses(grid);
            out.returned = calvera_solve_incoherent(
                stack, c.n_w, c.wavelengths.data(), c.n_p, angles, c.azimuths.data(), m.data(),
                mn.data(), p.data(), c.null_status ? nullptr : out.status.data(), c.n_threads);
            out.outputs = {m, mn, p};
            out.entries = grid;
            break;
        }
        case Entry::average: {
            std::vector<double> m = doubles(32 * points), mn = doubles(32 * points),
                                p = doubles(4 * points);
            // One wavelength goes in, so the entries are the four points and not the grid of
            // twelve.
            out.status = statuses(points);
            out.returned = calvera_average_mueller(
                stack, &c.average, c.wavelengths[0], c.n_p, angles, c.azimuths.data(), m.data(),
                mn.data(), p.data(), c.null_status ? nullptr : out.status.data(), c.n_threads);
            out.outputs = {m, mn, p};
            out.entries = points;
            break;
        }
        case Entry::absorption: {
            const size_t films = 2;
            std::vector<double> a = doubles(films * points), r = doubles(points),
                                t = doubles(points);
            out.status = statuses(points);
            out.returned =
                calvera_absorption(stack1, c.wavelengths[0], c.n_p, angles, c.azimuths.data(),
                                   c.polarisation, a.data(), r.data(), t.data(),
                                   c.null_status ? nullptr : out.status.data(), c.n_threads);
            // The absorbed fractions hold n_layers - 2 values per point: none
            // when the layer count is spoiled (the rest of the array is the
            // host's).
            const int32_t n = c.null_stack ? 0 : c.view.n_layers;
            // Comparing with 3 before subtracting keeps the most negative layer count from
            // overflowing in n - 2. The valid four layers give 2, while a count of 0 gives 0.
            const size_t passed = n >= 3 ? static_cast<size_t>(n - 2) : 0;
            // The part of the array that the call has no right to fill is checked here and then
            // cut off. Left in, it would fail the general check, which expects NaN in each value
            // of a refused call.
            for (size_t v = passed * points; v < a.size(); ++v) EXPECT_TRUE(is_sentinel(a[v]));
            a.resize(passed * points);
            out.outputs = {a, r, t};
            out.entries = points;
            break;
        }
        case Entry::field_profile: {
            // The depths take the points' place; one status for the call.
            std::vector<Complex> f = complexes(3 * points);
            std::vector<double> in = doubles(points);
            const std::vector<double> z = {-0.1, 0.1, 0.4, 0.6};
            // The second angle and azimuth are passed as single values, and n_p counts the depths.
            // This call takes no thread count, so the rows that spoil one skip it.
            out.returned = calvera_field_profile(
                stack1, c.wavelengths[0], c.angles[1], c.azimuths[1], c.polarisation, c.n_p,
                c.null_angles ? nullptr : z.data(), f.data(), in.data());
            out.status.assign(points, out.returned);  // as if written per depth
            out.outputs = {as_doubles(f), in};
            out.entries = points;
            break;
        }
    }
    return out;
}

// For computed results the check asks only that the sentinel is gone, not that the values are
// finite or correct.
enum class Expect { every_entry, nothing_written, computed };

struct Row {
    const char *name;
    // The change is applied to a newly built valid call, so rows cannot affect one another and
    // their order does not matter.
    std::function<void(Call &)> spoil;
    int32_t code;  // the return value, and every entry's status
    Expect expect;
    // Entry points the row does not apply to.
    std::vector<Entry> skip = {};
};

void check(const Row &row, Entry e) {
    Call c;
    row.spoil(c);
    const Outcome o = run(e, c);
    // The trace adds the row and the entry point to each failure message, since all rows share the
    // assertions below.
    SCOPED_TRACE(std::string(row.name) + ", " + name_of(e));
    EXPECT_EQ(o.returned, row.code);
    for (size_t k = 0; k < o.entries; ++k) {
        for (size_t a = 0; a < o.outputs.size(); ++a) {
            const size_t w = o.width(a);
            // The ASSERT macros in this loop leave only this function, so a wrong value ends the
            // check of one row and entry point while the remaining ones still run.
            for (size_t v = w * k; v < w * (k + 1); ++v) {
                const double x = o.outputs[a][v];
                if (row.expect == Expect::nothing_written)
                    ASSERT_TRUE(is_sentinel(x)) << "entry " << k << " output " << a;
                else if (row.expect == Expect::every_entry && row.code != CALVERA_OK)
                    ASSERT_TRUE(written_nan(x)) << "entry " << k << " output " << a;
                else
                    ASSERT_FALSE(is_sentinel(x)) << "entry " << k << " output " << a;
            }
        }
        // The status array must keep its sentinel when nothing may be written or when its address
        // was withheld. The field profile has no such array: its statuses are copies of the return
        // value, so they are compared with that instead.
        if (row.expect == Expect::nothing_written || c.null_status)
            EXPECT_EQ(o.status[k], e == Entry::field_profile ? o.returned : kStatusSentinel);
        else
            EXPECT_EQ(o.status[k], row.code) << "entry " << k;
    }
}

void run_rows(const std::vector<Row> &rows) {
    for (const Row &row : rows)
        for (Entry e : kEntries) {
            bool skipped = false;
            // A skip means that the fault does not exist for that entry point or has another
            // outcome there, which a separate row can then state.
            for (Entry s : row.skip) skipped = skipped || s == e;
            if (!skipped) check(row, e);
        }
}

TEST(PublicHostileInputs, Stacks) {
    using E = Entry;
    // These entry points take a single wavelength, so faults in the number of wavelengths or in
    // the later sets do not carry over to them in the same form.
    const std::vector<E> one_wavelength = {E::average, E::absorption, E::field_profile};
    const std::vector<E> coherent_only = {E::solve_4x4, E::solve_2x2, E::absorption,
                                          E::field_profile};
    // The returned function copies the member pointer and the value, so it stays valid after set
    // has returned. It changes the view only, which suits counts and null pointers. Bad elements
    // are written into the stack's own arrays.
    auto set = [](auto member, auto value) { return [=](Call &c) { c.view.*member = value; }; };
    const std::vector<Row> rows = {
        {"the valid call", [](Call &) {}, CALVERA_OK, Expect::computed},
        {"no stack", [](Call &c) { c.null_stack = true; }, CALVERA_BAD_STACK, Expect::every_entry},
        {"no layers", set(&calvera_stack::n_layers, 0), CALVERA_BAD_STACK, Expect::every_entry},
        {"negative layer count", set(&calvera_stack::n_layers, kIntMin), CALVERA_BAD_STACK,
         Expect::every_entry},
        {"no permittivity sets", set(&calvera_stack::n_sets, 0), CALVERA_BAD_STACK,
         Expect::every_entry},
        {"two sets for three wavelengths", set(&calvera_stack::n_sets, 2), CALVERA_BAD_STACK,
         Expect::every_entry, one_wavelength},
        {"eps_o NaN in a film", [](Call &c) { c.stack.eps_o[1 + 4 * 2].im = kNaN; },
         CALVERA_BAD_STACK, Expect::every_entry, one_wavelength},
        {"eps_e infinite in the exit medium", [](Call &c) { c.stack.eps_e[3].re = kInf; },
         CALVERA_BAD_STACK, Expect::every_entry},
        {"tilt NaN", [](Call &c) { c.stack.theta[1] = kNaN; }, CALVERA_BAD_STACK,
         Expect::every_entry},
        {"azimuth infinite in the incidence medium", [](Call &c) { c.stack.phi[0] = -kInf; },
         CALVERA_BAD_STACK, Expect::every_entry},
        {"negative film thickness", [](Call &c) { c.stack.thickness[2] = -1e-9; },
         CALVERA_BAD_STACK, Expect::every_entry},
        {"film thickness NaN", [](Call &c) { c.stack.thickness[1] = kNaN; }, CALVERA_BAD_STACK,
         Expect::every_entry},
        {"outer thicknesses not read",
         [](Call &c) {
             // The incidence and exit media are half-spaces without a thickness, so NaN and minus
             // infinity must pass here although the same values in a film are refused.
             c.stack.thickness[0] = kNaN;
             c.stack.thickness[3] = -kInf;
         },
         CALVERA_OK, Expect::computed},
        {"incidence medium Re eps_o = 0", [](Call &c) { c.stack.eps_o[0].re = 0.0; },
         CALVERA_BAD_STACK, Expect::every_entry},
        {"metal incidence medium",
         [](Call &c) {
             // Indices 0, 4 and 8 are the incidence medium in each of the three sets. Changing
             // them all gives the calls that read only the first set the same fault.
             for (int s = 0; s < 3; ++s) c.stack.eps_o[4 * s] = C(-10.0, 1.0);
         },
         CALVERA_BAD_STACK, Expect::every_entry},
        {"no extraordinary permittivities", set(&calvera_stack::eps_e, nullptr), CALVERA_BAD_STACK,
         Expect::every_entry},
        {"no tilts", set(&calvera_stack::theta, nullptr), CALVERA_BAD_STACK, Expect::every_entry},
        {"a flag 2",
         [](Call &c) {
             c.stack.coherent = {1, 2, 1, 1};
             // Assigning the whole flag array can move its storage, so the view has to be taken
             // again. A row that also changed a count in the view would have to do so after this
             // line, or the change would be lost.
             c.view = c.stack.view();
         },
         CALVERA_BAD_STACK, Expect::every_entry},
        {"an incoherent film where only coherent ones are solved",
         [](Call &c) {
             // A flag of 0 marks the first film as incoherent. The flags themselves are valid, so
             // the outcome depends on the solver: this row expects a refusal, and the next one
             // success with the same flags.
             c.stack.coherent = {1, 0, 1, 1};
             c.view = c.stack.view();
         },
         CALVERA_BAD_STACK,
         Expect::every_entry,
         {E::incoherent, E::average}},
        {"an incoherent film where incoherent ones are solved",
         [](Call &c) {
             c.stack.coherent = {1, 0, 1, 1};
             c.view = c.stack.view();
         },
         CALVERA_OK, Expect::computed, coherent_only},
    };
    run_rows(rows);
}

// The counts decide whether a failure can be reported per entry. A negative or too large count
// gives no usable size, so the arrays stay untouched. A bad thread count or a missing array comes
// with good counts, so each entry gets NaN and, where a status array was given, the code.
TEST(PublicHostileInputs, CountsArraysAndThreads) {
    using E = Entry;
    const std::vector<Row> rows = {
        {"no points", [](Call &c) { c.n_p = 0; }, CALVERA_OK, Expect::nothing_written},
        // A call without entries still checks its stack (a host's way to
        // check one).
        {"no points, a bad stack",
         [](Call &c) {
             c.n_p = 0;
             // The empty call returns success in the row above, so this NaN tilt alone accounts
             // for the different code.
             c.stack.theta[1] = kNaN;
         },
         CALVERA_BAD_STACK, Expect::nothing_written},
        {"negative point count", [](Call &c) { c.n_p = -1; }, CALVERA_BAD_ARGUMENT,
         Expect::nothing_written},
        {"most negative point count", [](Call &c) { c.n_p = kIntMin; }, CALVERA_BAD_ARGUMENT,
         Expect::nothing_written},
        {"negative wavelength count",
         [](Call &c) { c.n_w = -3; },
         CALVERA_BAD_ARGUMENT,
         Expect::nothing_written,
         {E::average, E::absorption, E::field_profile}},
        {"a grid of 2^32 entries",
         [](Call &c) {
             // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits and would then look like a call
             // without entries. The arrays hold 12 entries, so the refusal must come before the
             // first write.
             c.n_w = 65536;
             c.n_p = 65536;
             // One set is valid for any number of wavelengths, whereas three sets would not match
             // 65536 of them. This leaves the grid size as the only fault.
             c.view.n_sets = 1;
         },
         CALVERA_BAD_ARGUMENT,
         Expect::nothing_written,
         {E::average, E::absorption, E::field_profile}},
        {"negative thread count",
         [](Call &c) { c.n_threads = -1; },
         CALVERA_BAD_ARGUMENT,
         Expect::every_entry,
         {E::field_profile}},
        {"most negative thread count",
         [](Call &c) { c.n_threads = kIntMin; },
         CALVERA_BAD_ARGUMENT,
         Expect::every_entry,
         {E::field_profile}},
        {"the most threads", [](Call &c) { c.n_threads = kIntMax; }, CALVERA_OK, Expect::computed},
        {"no angles", [](Call &c) { c.null_angles = true; }, CALVERA_BAD_ARGUMENT,
         Expect::every_entry},
        {"no status array",
         [](Call &c) { c.null_status = true; },
         CALVERA_BAD_ARGUMENT,
         Expect::every_entry,
         {E::field_profile}},
        {"polarisation NaN",
         [](Call &c) { c.polarisation[1].im = kNaN; },
         CALVERA_NOT_FINITE,
         Expect::every_entry,
         {E::solve_4x4, E::solve_2x2, E::incoherent, E::average}},
        {"an average of no spectral nodes",
         [](Call &c) { c.average.n_spectral = 0; },
         CALVERA_BAD_STACK,
         Expect::every_entry,  // three sets for one node
         {E::solve_4x4, E::solve_2x2, E::incoherent, E::absorption, E::field_profile}},
    };
    run_rows(rows);
}

}  // namespace

namespace {

// The check a host asks for names the first rule a stack breaks: the layer
// and the field, as the entry points' own check judges them (the same
// status for every row).
TEST(PublicStackCheck, NamesTheLayerAndTheFieldOfTheFirstBrokenRule) {
    struct Row {
        const char *what;
        std::function<void(Call &)> spoil;
        // The first two numbers go to the check as its arguments: how many sets are accepted and
        // whether incoherent films are. The third is the layer expected back, with -1 for a rule
        // about the whole stack.
        int32_t n_sets, incoherent, layer;
        const char *argument;
    };
    const std::vector<Row> rows = {
        {"eps_o NaN in film 2 at the third set",
         [](Call &c) { c.stack.eps_o[2 + 4 * 2].im = kNaN; }, 3, 0, 2, "eps_o"},
        {"eps_e infinite in the exit medium", [](Call &c) { c.stack.eps_e[3].re = kInf; }, 3, 0, 3,
         "eps_e"},
        {"tilt NaN in film 1", [](Call &c) { c.stack.theta[1] = kNaN; }, 3, 0, 1, "theta"},
        {"azimuth infinite", [](Call &c) { c.stack.phi[0] = -kInf; }, 3, 0, 0, "phi"},
        {"negative thickness of film 2", [](Call &c) { c.stack.thickness[2] = -1e-9; }, 3, 0, 2,
         "thickness"},
        {"incidence medium Re eps_o = 0", [](Call &c) { c.stack.eps_o[0].re = 0.0; }, 3, 0, 0,
         "eps_o"},
        {"an incoherent film where only coherent ones are taken",
         [](Call &c) {
             c.stack.coherent = {1, 0, 1, 1};
         },
         3, 0, 1, "coherent"},
        {"a flag 2",
         [](Call &c) {
             // The row accepts incoherent films, so a 0 would pass here. The 2 is refused because
             // it is neither of the two flag values.
             c.stack.coherent = {1, 1, 2, 1};
         },
         3, 1, 2, "coherent"},
        {"three sets where one is taken", [](Call &) {}, 0, 0, -1, "n_sets"},
        {"no layers", [](Call &) {}, 3, 0, -1, "n_layers"},
    };
    for (const Row &row : rows) {
        Call c;
        row.spoil(c);
        c.view = c.stack.view();  // the arrays' addresses after the spoiling
        // This has to follow the new view, which would set the count back to four. The row is
        // recognised by the argument it expects, and its own spoiling function does nothing.
        if (std::string(row.argument) == "n_layers") c.view.n_layers = 0;
        // 99 is neither one of the layers 0 to 3 nor the -1 for the whole stack, so a match below
        // shows that the check wrote the value.
        int32_t layer = 99;
        const char *argument = nullptr, *rule = nullptr;
        EXPECT_EQ(
            calvera_stack_check(&c.view, row.n_sets, row.incoherent, &layer, &argument, &rule),
            CALVERA_BAD_STACK)
            << row.what;
        EXPECT_EQ(layer, row.layer) << row.what;
        ASSERT_NE(argument, nullptr) << row.what;
        EXPECT_STREQ(argument, row.argument) << row.what;
        ASSERT_NE(rule, nullptr);
        // The length test asks for a real message without tying the test to its wording.
        EXPECT_GT(std::string(rule).size(), 5u) << row.what;
        // The solver's own check refuses the same stack (one set or three).
        if (row.n_sets == 3 && row.incoherent == 0) {
            // Three wavelengths by four angles are 12 entries with four complex amplitudes each.
            // The other outputs are left out, since only the agreement of the two checks matters.
            calvera_complex r[12 * 4];
            int32_t status[12];
            EXPECT_EQ(calvera_solve_4x4(&c.view, 3, c.wavelengths.data(), 4, c.angles.data(),
                                        c.azimuths.data(), r, nullptr, nullptr, nullptr, status, 1),
                      CALVERA_BAD_STACK)
                << row.what;
        }
    }
    // A valid stack passes and nothing is written.
    Call c;
    int32_t layer = 99;
    // The pointer starts at a known text, so an unchanged string shows that a passing check leaves
    // its outputs alone. The rule pointer is null in this call, so it is optional here.
    const char *argument = "untouched";
    EXPECT_EQ(calvera_stack_check(&c.view, 3, 0, &layer, &argument, nullptr), CALVERA_OK);
    EXPECT_EQ(layer, 99);
    EXPECT_STREQ(argument, "untouched");
    // Even without a stack and without places for the explanation, the check must return its code.
    EXPECT_EQ(calvera_stack_check(nullptr, 0, 0, nullptr, nullptr, nullptr), CALVERA_BAD_STACK);
}

}  // namespace
