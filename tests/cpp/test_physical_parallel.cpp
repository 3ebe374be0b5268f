// The physical-output entry points as a host calls them: the same bits for
// every thread count, the status of each point and the return value,
// counts with nothing to compute, and several host threads at once.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "test_support.h"

namespace {

using calvera_test::kPi;

// A stack of the four-by-four reading: glass, three uniaxial films (one
// absorbing), a uniaxial exit medium.
struct Stack {
    std::vector<Complex> eo = {{2.25, 0.0}, {2.3, 0.0}, {2.4, 0.02}, {2.1, 0.0}, {2.2, 0.0}};
    std::vector<Complex> ee = {{2.25, 0.0}, {2.9, 0.0}, {2.6, 0.05}, {2.5, 0.0}, {2.6, 0.0}};
    std::vector<double> th = {0.0, 0.7, 1.2, 0.4, 0.9};
    std::vector<double> ph = {0.0, 0.3, -0.8, 2.0, 0.6};
    std::vector<double> d = {0.0, 0.8, 0.3, 1.1, 0.0};
    int32_t n() const { return static_cast<int32_t>(eo.size()); }
};

struct Sweep {
    std::vector<double> angles, psi;
    explicit Sweep(int points) {
        for (int i = 0; i < points; ++i) {
            angles.push_back(1.4 * std::sin(0.37 * i));
            psi.push_back(i % 7 == 0 ? 0.5 : 0.01 * i);  // runs of equal offsets too
        }
    }
    int32_t n() const { return static_cast<int32_t>(angles.size()); }
};

struct Outputs {
    std::vector<Complex> amplitude;
    std::vector<double> power;
    std::vector<int32_t> status;
    int32_t returned = -1;
    Outputs(std::size_t points, std::size_t per_point)
        : amplitude(per_point * points, Complex{-7.0, -7.0}),
          power(per_point * points, -7.0),
          status(points, -1) {}
};

using EntryPoint = int32_t (*)(const int32_t *, const int32_t *, const Complex *, const Complex *,
                               const double *, const double *, const double *, const double *,
                               const double *, const double *, Complex *, double *, int32_t *,
                               const int32_t *);

struct Entry {
    const char *name;
    EntryPoint call;
    std::size_t per_point;
};

const Entry kEntries[] = {{"calvera_4x4_physical", calvera_4x4_physical, 8},
                          {"calvera_2x2_physical", calvera_2x2_physical, 4}};

Outputs run(const Entry &e, const Stack &s, const Sweep &w, int32_t threads,
            double wavelength = 0.6328) {
    Outputs out(w.angles.size(), e.per_point);
    const int32_t n = s.n(), points = w.n();
    out.returned = e.call(&n, &points, s.eo.data(), s.ee.data(), s.ph.data(), s.th.data(),
                          s.d.data(), &wavelength, w.angles.data(), w.psi.data(),
                          out.amplitude.data(), out.power.data(), out.status.data(), &threads);
    return out;
}

bool same_bytes(const Outputs &a, const Outputs &b) {
    return a.amplitude.size() == b.amplitude.size() &&
           std::memcmp(a.amplitude.data(), b.amplitude.data(),
                       a.amplitude.size() * sizeof(Complex)) == 0 &&
           std::memcmp(a.power.data(), b.power.data(), a.power.size() * sizeof(double)) == 0 &&
           a.status == b.status && a.returned == b.returned;
}

TEST(OpticsParallel, SameBitsForEveryThreadCount) {
    const Stack s;
    const Sweep w(1500);
    for (const Entry &e : kEntries) {
        SCOPED_TRACE(e.name);
        const Outputs one = run(e, s, w, 1);
        ASSERT_EQ(one.returned, 0);
        for (int32_t st : one.status) ASSERT_EQ(st, 0);
        for (double p : one.power) ASSERT_TRUE(p >= 0.0 && p <= 1.0) << p;
        for (int32_t threads : {2, 3, 8, 0, -4, 300}) {
            SCOPED_TRACE(threads);
            EXPECT_TRUE(same_bytes(one, run(e, s, w, threads)));
        }
        // A point computed alone has the bits it has within the sweep.
        for (int i : {0, 1, 7, 800, 1499}) {
            Sweep single(0);
            single.angles = {w.angles[i]};
            single.psi = {w.psi[i]};
            const Outputs alone = run(e, s, single, 1);
            EXPECT_EQ(std::memcmp(alone.amplitude.data(), &one.amplitude[e.per_point * i],
                                  e.per_point * sizeof(Complex)),
                      0)
                << "point " << i;
            EXPECT_EQ(std::memcmp(alone.power.data(), &one.power[e.per_point * i],
                                  e.per_point * sizeof(double)),
                      0)
                << "point " << i;
        }
    }
}

TEST(OpticsParallel, StatusOfEachPointAndReturnValue) {
    const Stack s;
    for (const Entry &e : kEntries) {
        SCOPED_TRACE(e.name);
        // A point that meets a singular matrix (a NaN angle) is reported
        // and left as it was; the others are computed.
        Sweep w(5);
        w.angles[2] = std::numeric_limits<double>::quiet_NaN();
        const Outputs out = run(e, s, w, 2);
        EXPECT_EQ(out.returned, 1);
        EXPECT_EQ(out.status, (std::vector<int32_t>{0, 0, 1, 0, 0}));
        for (std::size_t k = 0; k < e.per_point; ++k) {
            EXPECT_EQ(out.power[2 * e.per_point + k], -7.0);
            EXPECT_EQ(out.amplitude[2 * e.per_point + k].re, -7.0);
            EXPECT_NE(out.power[3 * e.per_point + k], -7.0);
        }

        // No layers: every point says so and nothing else is touched.
        const int32_t none = 0, points = 3, threads = 1;
        const double wavelength = 0.5, angles[3] = {0.1, 0.2, 0.3}, psi[3] = {0, 0, 0};
        std::array<Complex, 24> amp{};
        std::array<double, 24> pw{};
        std::array<int32_t, 3> status = {-1, -1, -1};
        EXPECT_EQ(e.call(&none, &points, nullptr, nullptr, nullptr, nullptr, nullptr, &wavelength,
                         angles, psi, amp.data(), pw.data(), status.data(), &threads),
                  3);
        EXPECT_EQ(status, (std::array<int32_t, 3>{3, 3, 3}));
        for (double p : pw) EXPECT_EQ(p, 0.0);

        // No points: nothing is read or written, whatever the other pointers.
        const int32_t zero = 0, negative = -5;
        EXPECT_EQ(e.call(&none, &zero, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  0);
        EXPECT_EQ(e.call(&none, &negative, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  0);
    }
}

TEST(OpticsParallel, SeveralHostThreadsAtOnce) {
    // Reentrant: host threads calling at the same time, each with its own
    // outputs and its own wavelength, get what a lone call gives.
    const Stack s;
    const Sweep w(300);
    for (const Entry &e : kEntries) {
        SCOPED_TRACE(e.name);
        std::vector<Outputs> want;
        for (int k = 0; k < 4; ++k) want.push_back(run(e, s, w, 1, 0.5 + 0.1 * k));
        std::vector<Outputs> got(4, Outputs(0, 0));
        std::vector<std::thread> hosts;
        for (int k = 0; k < 4; ++k)
            hosts.emplace_back([&, k] { got[k] = run(e, s, w, 2, 0.5 + 0.1 * k); });
        for (std::thread &h : hosts) h.join();
        for (int k = 0; k < 4; ++k) EXPECT_TRUE(same_bytes(want[k], got[k])) << "host " << k;
        EXPECT_FALSE(same_bytes(want[0], want[1]));
    }
}

}  // namespace
