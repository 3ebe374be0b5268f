// The reentrant entry points called from eight threads at once, each on its
// own inputs and outputs, give the bits of the same calls made one after
// the other. Any state shared between calls (a static scratch array, a
// cache of the previous call's layer terms, a row-scale store) would show
// up as a difference here, and under ThreadSanitizer (CALVERA_TSAN=ON) as
// a data race. The non-reentrant four-by-four routines (ludcmp_, invmat_,
// smat_, model_, cinter_, ainter_) are not called concurrently: by contract
// one of them runs at a time in a process.
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "calvera.h"
#include "test_support.h"

namespace {

using calvera_test::C;

// Also the number of cases: each test builds one input per thread index t, so raising it makes the
// stacks larger as well.
constexpr int kThreads = 8;
constexpr int kRounds = 20;

// Compares raw bytes, so 0.0 differs from -0.0 and a NaN matches only a NaN with the same bits.
// The sizes are compared first, which keeps memcmp from reading past the shorter vector.
template <typename T>
bool identical(const std::vector<T> &a, const std::vector<T> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// Runs job(t) for t = 0..kThreads-1, all released at once, kRounds times.
void run_concurrently(const std::function<void(int)> &job) {
    for (int round = 0; round < kRounds; ++round) {
        // Both flags are new in every round, so no thread can see the go of the round before.
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // Each thread counts itself in and then spins on go. The caller sets go only once
                // all eight are counted, so no job starts while a later thread is still being
                // created.
                ready.fetch_add(1);
                while (!go.load()) std::this_thread::yield();
                job(t);
            });
        while (ready.load() < kThreads) std::this_thread::yield();
        go.store(true);
        // Joining ends the round before ready and go, which the threads hold by reference, leave
        // scope. It also lets the caller read what the jobs wrote without a lock.
        for (std::thread &th : threads) th.join();
    }
}

// A stack and sweep that differ from thread to thread: layer count,
// materials, axis angles and entry counts all depend on t, so results of
// one thread leaking into another's would change bits.
struct TwoByTwoCase {
    std::vector<double> angles, psi, thickness, theta, phi;
    std::vector<Complex> eps_o, eps_e;
    double wavelength;
    explicit TwoByTwoCase(int t) : wavelength(0.4 + 0.05 * t) {
        // From 9 entries for t = 0 to 30 for t = 7.
        const int entries = 9 + 3 * t;  // more than one block of eight
        for (int i = 0; i < entries; ++i) {
            angles.push_back(-1.2 + 0.21 * i + 0.01 * t);
            psi.push_back(0.3 * (i % 3) + 0.07 * t);  // runs of equal offsets
        }
        // From 2 layers for t = 0 to 9 for t = 7, so layer index 1 exists in every case.
        const int layers = 2 + t;
        for (int j = 0; j < layers; ++j) {
            thickness.push_back(0.05 + 0.1 * j + 0.01 * t);
            theta.push_back(j % 3 == 0 ? 0.0 : 0.3 + 0.2 * j);
            phi.push_back(0.1 * j + 0.2 * t);
            eps_o.push_back(C(1.5 + 0.3 * ((j + t) % 4), 0.01 * (j % 2)));
            // Layers 1 and 5 are isotropic: they take the eps_o pushed on the line above, so eps_o
            // has to be filled first.
            eps_e.push_back(j % 4 == 1 ? eps_o.back() : C(2.4 + 0.1 * j, 0.02));
        }
    }
};

// The outputs of one 2x2 sweep over n entries: four real arrays and four complex ones. They start
// at -1 so that an element the call does not write still has a defined value when two results are
// compared.
struct JonesResult {
    std::vector<double> m2[4];
    std::vector<Complex> amp[4];
    explicit JonesResult(size_t n) {
        for (int k = 0; k < 4; ++k) {
            m2[k].assign(n, -1.0);
            amp[k].assign(n, C(-1.0));
        }
    }
    bool operator==(const JonesResult &o) const {
        for (int k = 0; k < 4; ++k)
            if (!identical(m2[k], o.m2[k]) || !identical(amp[k], o.amp[k])) return false;
        return true;
    }
};

// Runs one case into a new result. With threads_inside = 0 it calls lien_2x2_optics, which takes
// no thread count; any other value goes to calvera_2x2_sweep as its thread count. Inputs are only
// read, so several threads may share one case.
JonesResult sweep_2x2(const TwoByTwoCase &c, int threads_inside) {
    JonesResult r(c.angles.size());
    const int32_t N = static_cast<int32_t>(c.angles.size()),
                  n = static_cast<int32_t>(c.theta.size());
    if (threads_inside == 0) {
        lien_2x2_optics(r.m2[0].data(), r.m2[1].data(), r.m2[2].data(), r.m2[3].data(),
                        r.amp[0].data(), r.amp[1].data(), r.amp[2].data(), r.amp[3].data(), &N,
                        c.angles.data(), c.psi.data(), &c.wavelength, &n, c.thickness.data(),
                        c.theta.data(), c.phi.data(), c.eps_o.data(), c.eps_e.data());
    } else {
        const int32_t threads = threads_inside;
        calvera_2x2_sweep(r.m2[0].data(), r.m2[1].data(), r.m2[2].data(), r.m2[3].data(),
                          r.amp[0].data(), r.amp[1].data(), r.amp[2].data(), r.amp[3].data(), &N,
                          c.angles.data(), c.psi.data(), &c.wavelength, &n, c.thickness.data(),
                          c.theta.data(), c.phi.data(), c.eps_o.data(), c.eps_e.data(), &threads);
    }
    return r;
}

// The serial results are complete before the first thread starts, and from then on cases and
// serial are only read.
TEST(Concurrency, TwoByTwoSweepFromEightThreadsMatchesSerialCalls) {
    std::vector<TwoByTwoCase> cases;
    std::vector<JonesResult> serial;
    for (int t = 0; t < kThreads; ++t) {
        cases.emplace_back(t);
        serial.push_back(sweep_2x2(cases.back(), 0));
    }
    // One counter per thread: each job writes only its own element, so no lock is needed. The
    // count reaches kRounds if every round differs, and it is checked on the main thread after the
    // joins.
    std::vector<int> mismatches(kThreads, 0);
    run_concurrently([&](int t) {
        if (!(sweep_2x2(cases[t], 0) == serial[t])) ++mismatches[t];
    });
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(Concurrency, ThreadedSweepsFromEightHostThreadsMatchSerialCalls) {
    // calvera_2x2_sweep with threads of its own, inside eight host threads.
    std::vector<TwoByTwoCase> cases;
    std::vector<JonesResult> serial;
    for (int t = 0; t < kThreads; ++t) {
        cases.emplace_back(t);
        // The reference comes from lien_2x2_optics, while the threads below call
        // calvera_2x2_sweep, so the test also requires the two entry points to agree bit for bit.
        serial.push_back(sweep_2x2(cases.back(), 0));
    }
    std::vector<int> mismatches(kThreads, 0);
    run_concurrently([&](int t) {
        // 1 + t % 3 gives the host threads 1, 2, 3, 1, 2, 3, 1 and 2 inner threads, so different
        // inner counts run side by side.
        if (!(sweep_2x2(cases[t], 1 + t % 3) == serial[t])) ++mismatches[t];
    });
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;

    // calvera_4x4_sweep likewise, against ainter_ run serially beforehand.
    struct FourCase {
        std::vector<Complex> eps_o, eps_e;
        std::vector<double> phi, theta, thickness, angles, psi;
        double wavelength;
        std::vector<double> power;
        std::vector<Complex> amplitude;
    };
    std::vector<FourCase> four(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        FourCase &c = four[t];
        c.wavelength = 0.5 + 0.01 * t;
        // Two isotropic end media of zero thickness enclose a uniaxial film and an isotropic one.
        // Only the uniaxial film, the end thicknesses aside, and the wavelength, angles and
        // offsets vary with t.
        c.eps_o = {C(2.25), C(2.3, 0.01 * t), C(1.9), C(1.0)};
        c.eps_e = {C(2.25), C(2.6, 0.02), C(1.9), C(1.0)};
        c.phi = {0.0, 0.4 + 0.1 * t, 0.0, 0.0};
        c.theta = {0.0, 0.7, 0.0, 0.0};
        c.thickness = {0.0, 0.3 + 0.01 * t, 0.2, 0.0};
        for (int i = 0; i < 5 + t; ++i) {
            c.angles.push_back(0.1 * i);
            c.psi.push_back(0.2 * (i % 2) + 0.05 * t);
        }
        const int32_t n = 4, N = static_cast<int32_t>(c.angles.size());
        // Eight powers and eight amplitudes per angle: t = 0 has 5 angles and 40 elements, t = 7
        // has 12 angles and 96.
        c.power.assign(8 * N, -1.0);
        c.amplitude.assign(8 * N, C(-1.0));
        // Called from this one thread, before any other is started, because ainter_ may run only
        // once at a time in the process.
        ainter_(&n, &N, c.eps_o.data(), c.eps_e.data(), c.phi.data(), c.theta.data(),
                c.thickness.data(), &c.wavelength, c.power.data(), c.amplitude.data(),
                c.angles.data(), c.psi.data());
    }
    std::vector<int> four_mismatches(kThreads, 0);
    run_concurrently([&](int t) {
        const FourCase &c = four[t];
        const int32_t n = 4, N = static_cast<int32_t>(c.angles.size()), threads = 1 + t % 3;
        std::vector<double> power(8 * N, -1.0);
        std::vector<Complex> amplitude(8 * N, C(-1.0));
        // Starts at -1, so a status that the sweep leaves unwritten fails the test for zero below.
        std::vector<int32_t> status(N, -1);
        calvera_4x4_sweep(&n, &N, c.eps_o.data(), c.eps_e.data(), c.phi.data(), c.theta.data(),
                          c.thickness.data(), &c.wavelength, power.data(), amplitude.data(),
                          c.angles.data(), c.psi.data(), status.data(), &threads);
        bool ok = identical(power, c.power) && identical(amplitude, c.amplitude);
        for (int32_t s : status) ok = ok && s == 0;
        if (!ok) ++four_mismatches[t];
    });
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(four_mismatches[t], 0) << "thread " << t;
}

TEST(Concurrency, TwoByTwoStepsFromEightThreadsMatchSerialCalls) {
    // Compared as one block of bytes, so a single differing bit in any of the five matrices counts
    // as a mismatch.
    struct Result {
        Mat2 stack, P, Q, product, inverse;
    };
    // Builds its case anew on each call, so threads share no input here. The order matters: the
    // product needs P and Q from the layer call, and the inverse needs the stack matrix.
    auto compute = [](int t) {
        const TwoByTwoCase c(t);
        Result r;
        const int32_t n = static_cast<int32_t>(c.theta.size());
        _lien_2x2_stack(&r.stack, n, c.theta.data(), c.phi.data(), c.eps_o.data(), c.eps_e.data(),
                        c.thickness.data(), 0.3 + 0.05 * t, 12.0 + t);
        // Layer 1 is the isotropic one in every case, so this call covers equal eps_o and eps_e,
        // while the stack call above takes in uniaxial layers too.
        _lien_2x2_layer(&r.P, &r.Q, 0.7, 0.4 + 0.1 * t, c.eps_o[1], c.eps_e[1], 0.3, 0.2 * t, 12.0);
        _lien_2x2_cmm(&r.P, &r.Q, &r.product);
        _lien_2x2_cinv(&r.stack, &r.inverse);
        return r;
    };
    std::vector<Result> serial;
    for (int t = 0; t < kThreads; ++t) serial.push_back(compute(t));
    std::vector<int> mismatches(kThreads, 0);
    run_concurrently([&](int t) {
        const Result r = compute(t);
        if (std::memcmp(&r, &serial[t], sizeof r) != 0) ++mismatches[t];
    });
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(Concurrency, ReentrantKernelsFromEightThreadsMatchSerialCalls) {
    // lubksb_ on factors made beforehand (ludcmp_ itself is not reentrant),
    // cmatx1_, cmatxl_ (as reentrant as the BLAS: the reference zgemm keeps
    // no state), sort_ and sort2_.
    struct Inputs {
        // Filled on the main thread and only read afterwards; whatever a kernel changes in place
        // is copied into Result first.
        std::vector<Complex> lu, rhs, a, b;
        std::vector<int32_t> perm;
        std::vector<double> keys, re, im;
    };
    struct Result {
        std::vector<Complex> solution, c4, a4, cl;
        std::vector<int32_t> order, order2;
        bool operator==(const Result &o) const {
            return identical(solution, o.solution) && identical(c4, o.c4) && identical(a4, o.a4) &&
                   identical(cl, o.cl) && identical(order, o.order) && identical(order2, o.order2);
        }
    };
    const int32_t n = 6;
    std::vector<Inputs> inputs(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        Inputs &in = inputs[t];
        in.lu.resize(n * n);
        // Fills the matrix column by column: element (i, j) is at j * n + i. The other terms stay
        // within -1 and 1, and the added 3.0 gives the diagonal more weight against a singular
        // matrix.
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                in.lu[j * n + i] = C(std::sin(1.0 + i + 2.0 * j + t) + (i == j ? 3.0 : 0.0),
                                     std::cos(0.5 * i - j + t));
        in.perm.assign(n, 0);
        int32_t ierr = 0;
        // Replaces the matrix by its factors and fills perm; lubksb_ needs both from the same
        // call.
        ludcmp_(in.lu.data(), &n, &n, in.perm.data(), &ierr);
        ASSERT_EQ(ierr, 0);
        for (int i = 0; i < n; ++i) in.rhs.push_back(C(1.0 + i + t, -0.5 * i));
        for (int k = 0; k < 16; ++k) {
            in.a.push_back(C(std::sin(k + t), std::cos(2.0 * k)));
            in.b.push_back(C(std::cos(k - t), 0.1 * k));
        }
        for (int k = 0; k < 11; ++k) in.keys.push_back(std::sin(3.7 * k + t));
        for (int k = 0; k < 4; ++k) {
            in.re.push_back(std::cos(k + 0.3 * t));
            // Entries 1 and 3 are both 0.0, so the sorts below meet equal keys for every t.
            in.im.push_back(k % 2 ? 0.0 : 0.1 * (k - t));
        }
    }
    auto compute = [&](int t) {
        const Inputs &in = inputs[t];
        Result r;
        // lubksb_ works in place: the right-hand side goes in and the solution comes out of the
        // same array.
        r.solution = in.rhs;
        lubksb_(in.lu.data(), &n, &n, in.perm.data(), r.solution.data());
        const int32_t four = 4, nk = 11;
        // cmatx1_ gets a copy of a, and the copy is compared as well, so anything the routine does
        // to its first argument is covered.
        r.a4 = in.a;
        r.c4.assign(16, C(0.0));
        cmatx1_(r.a4.data(), in.b.data(), r.c4.data(), &four);
        r.cl.assign(16, C(0.0));
        cmatxl_(in.a.data(), in.b.data(), r.cl.data(), &four);
        r.order.assign(nk, 0);
        sort_(in.keys.data(), &nk, r.order.data());
        r.order2 = {1, 2, 3, 4};
        // sort2_ receives order2 as sort_ left it, so the two calls cannot change places.
        sort_(in.im.data(), &four, r.order2.data());
        sort2_(in.re.data(), in.im.data(), &four, r.order2.data());
        return r;
    };
    std::vector<Result> serial;
    for (int t = 0; t < kThreads; ++t) serial.push_back(compute(t));
    std::vector<int> mismatches(kThreads, 0);
    run_concurrently([&](int t) {
        if (!(compute(t) == serial[t])) ++mismatches[t];
    });
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
