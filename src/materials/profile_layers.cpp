// Films whose permittivity or optic axis varies through their thickness,
// cut into midpoint sublayers (calvera/layers.h): the midpoints, the linear
// director of a liquid-crystal cell, and the count of sublayers that meets
// a tolerance on the reflection and transmission coefficients, found by
// tripling the count and solving the film with the four-by-four solver.
// Nothing is static or printed; working memory is the call's own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "calvera.h"

namespace {

// Divides a film into equal sublayers, gives their midpoint depths and linearly varying director
// angles, and searches for a sufficient sublayer count. The search takes a profile sampled at the
// midpoints of m equal cells, m a power of three, and solves the film with 1, 3, 9, ... sublayers
// up to m. After each solve the coefficients are compared with those of the previous count to
// estimate the remaining error. Tripling makes each coarse midpoint coincide with a given sample,
// so the profile is never interpolated.
constexpr int32_t kMostSublayers = 1 << 24;
constexpr int32_t kMostSamples = 59049;  // 3^10

// Zero thickness is accepted. Requiring n >= 1 keeps the divisions by n defined.
bool valid_cut(int32_t n, double thickness) {
    return n >= 1 && n <= kMostSublayers && std::isfinite(thickness) && thickness >= 0.0;
}

// The midpoint of sublayer j of n as a depth fraction.
double midpoint(int32_t j, int32_t n) {
    // For n = 3 the fractions are 1/6, 1/2 and 5/6; the film's faces, 0 and 1, are never reached.
    return (static_cast<double>(j) + 0.5) / static_cast<double>(n);
}

bool power_of_three(int32_t n) {
    // The lower bound also guards the loop: 0 % 3 is 0, so n = 0 would never leave it. 27 reduces
    // to 1 and passes, while 18 stops at 2 and fails.
    if (n < 1 || n > kMostSamples) return false;
    while (n % 3 == 0) n /= 3;
    return n == 1;
}

// Distance between two coefficients in the complex plane, so a change of phase counts as well as
// one of magnitude.
double modulus(const calvera_complex &a, const calvera_complex &b) {
    return std::hypot(a.re - b.re, a.im - b.im);
}

bool same(const calvera_complex &a, const calvera_complex &b) {
    return a.re == b.re && a.im == b.im;
}

// Whether every sample of the profile equals the first (a uniform film).
bool uniform_profile(int32_t m, int32_t n_w, const calvera_complex *eps_o,
                     const calvera_complex *eps_e, const double *theta, const double *phi) {
    for (int32_t i = 1; i < m; ++i) {
        if (theta[i] != theta[0] || phi[i] != phi[0]) return false;
    }
    // Samples are compared only within one wavelength's row, so a film whose permittivity varies
    // with wavelength but not with depth still counts as uniform.
    for (int32_t w = 0; w < n_w; ++w) {
        const int64_t row = static_cast<int64_t>(w) * m;
        for (int32_t i = 1; i < m; ++i) {
            if (!same(eps_o[row + i], eps_o[row]) || !same(eps_e[row + i], eps_e[row])) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" CALVERA_API calvera_status calvera_sublayer_midpoints(int32_t n, double thickness,
                                                                 double *depth,
                                                                 double *sub_thickness) {
    if (!valid_cut(n, thickness)) return CALVERA_BAD_ARGUMENT;
    const double h = thickness / static_cast<double>(n);
    for (int32_t j = 0; j < n; ++j) {
        // Either output may be null when the caller does not want it.
        if (depth) depth[j] = midpoint(j, n);
        if (sub_thickness) sub_thickness[j] = h;
    }
    return CALVERA_OK;
}

extern "C" CALVERA_API calvera_status calvera_director_linear(int32_t n, double theta_0,
                                                              double theta_d, double phi_0,
                                                              double phi_d, double thickness,
                                                              double *theta, double *phi,
                                                              double *sub_thickness) {
    if (!valid_cut(n, thickness) || !std::isfinite(theta_0) || !std::isfinite(theta_d) ||
        !std::isfinite(phi_0) || !std::isfinite(phi_d)) {
        return CALVERA_BAD_ARGUMENT;
    }
    const double h = thickness / static_cast<double>(n);
    for (int32_t j = 0; j < n; ++j) {
        const double u = midpoint(j, n);
        // With theta_0 = 0, theta_d = 90 and n = 3 the angles are 15, 45 and 75: the end values
        // belong to the faces, not to a sublayer.
        if (theta) theta[j] = theta_0 + u * (theta_d - theta_0);
        if (phi) phi[j] = phi_0 + u * (phi_d - phi_0);
        if (sub_thickness) sub_thickness[j] = h;
    }
    return CALVERA_OK;
}

// Returns the first count tried whose estimated error meets the tolerance, or m if none does.
// eps_o and eps_e hold one row of m samples per wavelength, while theta and phi hold a single row
// shared by all wavelengths.
extern "C" CALVERA_API calvera_status calvera_profile_sublayers(
    int32_t n_samples, int32_t n_w, const calvera_complex *eps_o, const calvera_complex *eps_e,
    const double *theta, const double *phi, double thickness, const double *wavelengths,
    int32_t n_p, const double *angles, double tolerance, int32_t *count, double *error,
    int32_t n_threads) {
    // Set before any check, so a refusal or failed solve leaves count 0 and error NaN. The
    // pointers are tested here because the null check comes later.
    if (count) *count = 0;
    if (error) *error = NAN;
    const int32_t m = n_samples;
    // The products are formed in 64 bits so that the range tests themselves cannot overflow.
    if (!power_of_three(m) || n_w < 1 || n_p < 1 || static_cast<int64_t>(n_w) * m > INT32_MAX ||
        static_cast<int64_t>(n_w) * n_p > INT32_MAX / 4 || !std::isfinite(thickness) ||
        thickness < 0.0 || !std::isfinite(tolerance) || !(tolerance > 0.0) || !eps_o || !eps_e ||
        !theta || !phi || !wavelengths || !angles || !count || !error || n_threads < 0) {
        return CALVERA_BAD_ARGUMENT;
    }
    for (int64_t k = 0; k < static_cast<int64_t>(n_w) * m; ++k) {
        if (!std::isfinite(eps_o[k].re) || !std::isfinite(eps_o[k].im) ||
            !std::isfinite(eps_e[k].re) || !std::isfinite(eps_e[k].im)) {
            return CALVERA_BAD_STACK;
        }
    }
    for (int32_t i = 0; i < m; ++i) {
        if (!std::isfinite(theta[i]) || !std::isfinite(phi[i])) return CALVERA_BAD_STACK;
    }
    const bool uniform = uniform_profile(m, n_w, eps_o, eps_e, theta, phi);
    // A uniform film is its own single sublayer; the solve below still
    // judges the wavelengths and angles.
    const int32_t last = uniform ? 1 : m;
    const int64_t entries = static_cast<int64_t>(n_w) * n_p;
    try {
        std::vector<double> azimuths(static_cast<size_t>(n_p), 0.0);
        std::vector<calvera_complex> r(static_cast<size_t>(4 * entries));
        std::vector<calvera_complex> t(static_cast<size_t>(4 * entries));
        std::vector<calvera_complex> r_before, t_before;
        std::vector<int32_t> status(static_cast<size_t>(entries));
        // Since m is a power of three, each n divides it exactly and the last pass of a varying
        // profile has n == m.
        for (int32_t n = 1; n <= last; n *= 3) {
            const int32_t layers = n + 2;
            // Samples per sublayer; a power of three is odd, so there is a middle sample to pick.
            const int32_t s = m / n;
            std::vector<calvera_complex> so(static_cast<size_t>(layers) * n_w);
            std::vector<calvera_complex> se(so.size());
            std::vector<double> th(static_cast<size_t>(layers), 0.0);
            std::vector<double> ph(static_cast<size_t>(layers), 0.0);
            std::vector<double> h(static_cast<size_t>(layers), 0.0);
            for (int32_t w = 0; w < n_w; ++w) {
                const size_t row = static_cast<size_t>(w) * layers;
                // The film is solved alone between two half-spaces of permittivity 1, so the
                // tolerance applies to that arrangement.
                so[row] = se[row] = calvera_complex{1.0, 0.0};
                so[row + layers - 1] = se[row + layers - 1] = calvera_complex{1.0, 0.0};
                for (int32_t j = 0; j < n; ++j) {
                    // For m = 27 and n = 3, s is 9 and samples 4, 13 and 22 are taken. Sample 4
                    // lies at 4.5/27 = 1/6, exactly the midpoint of the first of three sublayers.
                    const int64_t i = static_cast<int64_t>(w) * m + j * s + (s - 1) / 2;
                    so[row + 1 + j] = eps_o[i];
                    se[row + 1 + j] = eps_e[i];
                }
            }
            for (int32_t j = 0; j < n; ++j) {
                th[1 + j] = theta[j * s + (s - 1) / 2];
                ph[1 + j] = phi[j * s + (s - 1) / 2];
                h[1 + j] = thickness / static_cast<double>(n);
            }
            const calvera_stack stack{layers,    n_w,       so.data(), se.data(),
                                      th.data(), ph.data(), h.data(),  nullptr};
            const calvera_status code =
                calvera_solve_4x4(&stack, n_w, wavelengths, n_p, angles, azimuths.data(), r.data(),
                                  t.data(), nullptr, nullptr, status.data(), n_threads);
            if (code != CALVERA_OK) return code;
            if (uniform) {
                *count = 1;
                *error = 0.0;
                return CALVERA_OK;
            }
            // The first pass has no earlier result to compare with.
            if (n > 1) {
                double change = 0.0;
                for (size_t k = 0; k < r.size(); ++k) {
                    change = std::max(change, modulus(r[k], r_before[k]));
                    change = std::max(change, modulus(t[k], t_before[k]));
                }
                // The midpoint cut's error is taken to fall as 1/n^2, so tripling leaves a ninth
                // of it and the change is eight times what remains. Errors of 9e-4 and then 1e-4
                // differ by 8e-4, and 8e-4 / 8 gives back 1e-4.
                const double estimate = change / 8.0;
                // At n == m the samples are used up and the count is returned even above the
                // tolerance, so the caller must compare *error with it.
                if (estimate <= tolerance || n == m) {
                    *count = n;
                    *error = estimate;
                    return CALVERA_OK;
                }
            }
            // The swap keeps this pass's coefficients without copying. After the first pass it
            // leaves r and t empty, so they must be resized before the solver writes to them
            // again.
            r_before.swap(r);
            t_before.swap(t);
            r.resize(r_before.size());
            t.resize(t_before.size());
        }
        // m == 1 and not uniform cannot happen (one sample is uniform).
        *count = 1;
        *error = 0.0;
        return CALVERA_OK;
    } catch (const std::bad_alloc &) {
        // Turned into a status so that a failed allocation does not throw through the C interface.
        return CALVERA_NO_MEMORY;
    }
}
