// The two-by-two sweep: the per-entry sweep, the layer table, the entries
// advanced in groups through the layers, and the call of an entry point
// around them (see sweep.h).
#include "two_by_two/sweep.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>

#include "common/byte_ranges.h"
#include "common/same_bits.h"
#include "common/threaded_sweep.h"
#include "common/wave_number.h"
#include "two_by_two/flatten.h"
#include "two_by_two/layer_matrix.h"
#include "two_by_two/matrix2.h"
#include "two_by_two/pair_step.h"
#include "two_by_two/stack_matrix.h"

namespace calvera {
namespace two_by_two {

namespace {

// Entries advanced together through the layers: a group.
constexpr int32_t kGroup = 8;

inline double squared_modulus(Complex z) { return z.re * z.re + z.im * z.im; }

// Entry i from its stack matrix. The first field component is the
// tangential part of the p field, cos(alpha) times its amplitude; c and 1/c
// convert to p/s amplitudes.
inline void write_entry(const JonesOutputs &out, int32_t i, const Mat2 &M, double c) {
    const Complex jpp = M.m[0];
    const Complex jsp{M.m[2].re * c, M.m[2].im * c};
    const Complex jps{M.m[1].re / c, M.m[1].im / c};
    const Complex jss = M.m[3];
    out.jpp[i] = jpp;
    out.jsp[i] = jsp;
    out.jps[i] = jps;
    out.jss[i] = jss;
    out.jpp2[i] = squared_modulus(jpp);
    out.jsp2[i] = squared_modulus(jsp);
    out.jps2[i] = squared_modulus(jps);
    out.jss2[i] = squared_modulus(jss);
}

// One layer multiplied into the running product of one entry.
inline void scalar_step(Mat2 &M, const LayerConstants &L, const AzimuthTerms &t, double xi,
                        double xi2, const Waves &w) {
    Mat2 P, Q;
    propagation_matrix(P, w);
    mode_matrix(Q, L, t, xi, xi2, w);
    if (t.rule == ModeRule::general)
        advance_unit_diagonal(M, P, Q);
    else
        advance(M, P, Q);
}

}  // namespace

void optics_sweep(const JonesOutputs &out, int32_t n_angles, const double *angles,
                  const double *psi, double wavelength, const LayerStack &stack, double *scratch) {
    const int32_t n = stack.n_layers;
    // No room for the rotated azimuths: leave every output as the host set it.
    if (n >= 1 && scratch == nullptr) return;

    const double k0 = wave_number(wavelength);
    for (int32_t i = 0; i < n_angles; ++i) {
        // The tangential wave-vector component is fixed by the medium of
        // incidence, whose index is taken from the first layer (a real root:
        // a negative Re eps_o[0] gives NaN). Without layers it is never used.
        double xi = 0.0;
        if (n >= 1) {
            xi = std::sin(angles[i]) * std::sqrt(stack.eps_o[0].re);
            for (int32_t j = 0; j < n; ++j) scratch[j] = stack.phi[j] + psi[i];
        }
        Mat2 M;
        stack_matrix(M, n, stack.theta, scratch, stack.eps_o, stack.eps_e, stack.thickness, xi, k0);
        write_entry(out, i, M, std::cos(angles[i]));
    }
}

void prepare_layer_table(LayerConstants *table, const LayerStack &stack, double k0) {
    const int32_t n = stack.n_layers;
    for (int32_t j = 0; j < n; ++j)
        table[j] = layer_constants(stack.theta[j], stack.phi[j], stack.eps_o[j], stack.eps_e[j],
                                   stack.thickness[j], k0);
    // The sweep runs from the last layer to the first, so layer j may take
    // over the ordinary wave of layer j + 1.
    for (int32_t j = 0; j + 1 < n; ++j) {
        const LayerConstants &next = table[j + 1];
        LayerConstants &L = table[j];
        if (same_bits(L.eps_o.re, next.eps_o.re) && same_bits(L.eps_o.im, next.eps_o.im))
            L.reuse =
                same_bits(L.k0_d, next.k0_d) ? OrdinaryReuse::root_and_phase : OrdinaryReuse::root;
    }
}

CALVERA_FLATTEN void sweep_entries(const JonesOutputs &out, int32_t begin, int32_t end,
                                   const double *angles, const double *psi, const LayerStack &stack,
                                   const LayerConstants *table) {
    const int32_t n = stack.n_layers;
    // Index of the medium of incidence, from the first layer (NaN for a
    // negative Re eps_o[0]); xi = sin(alpha) times it, as per entry.
    const double index = std::sqrt(stack.eps_o[0].re);
    for (int32_t i0 = begin; i0 < end; i0 += kGroup) {
        const int32_t m = std::min(kGroup, end - i0);
        double xi[kGroup], xi2[kGroup], offset[kGroup];
        bool new_azimuth[kGroup];
        Mat2 M[kGroup];
        // The products of the pairs of entries that are held packed.
        PackedProduct MP[kGroup / 2];
        bool packed[kGroup / 2] = {};
        Waves w[kGroup];  // of the layer in hand, for each entry
        for (int32_t k = 0; k < m; ++k) {
            const int32_t i = i0 + k;
            xi[k] = std::sin(angles[i]) * index;
            xi2[k] = xi[k] * xi[k];
            offset[k] = psi[i];
            // Equal bits of psi give equal azimuths phi_j + psi, hence equal
            // azimuth terms: those of the previous entry serve again.
            new_azimuth[k] = k == 0 || !same_bits(psi[i], psi[i - 1]);
            set_identity(M[k]);
        }
        // Last layer first, as in the stack product.
        for (int32_t j = n - 1; j >= 0; --j) {
            const LayerConstants &L = table[j];
            // First the library calls of every entry, then the arithmetic
            // that follows from them: the quotients and products of one
            // entry are a long chain of dependent operations, and with no
            // calls in between the processor overlaps the chains of
            // neighbouring entries.
            AzimuthTerms t[kGroup];
            for (int32_t k = 0; k < m; ++k) {
                if (k == 0 || new_azimuth[k])
                    t[k] = azimuth_terms(L, L.phi + offset[k]);
                else
                    t[k] = t[k - 1];
                // w[k] still holds the waves of layer j + 1 at this entry.
                if (L.reuse == OrdinaryReuse::none) ordinary_root(w[k], L, xi2[k]);
                if (L.reuse != OrdinaryReuse::root_and_phase) ordinary_phase(w[k], L);
                extraordinary_wave(w[k], L, t[k], xi[k], xi2[k]);
            }
            // The entries 2p and 2p + 1 go through the packed step together
            // when both take the general rule (the same bits as one at a
            // time); the scalar step takes the others, and both of a pair
            // the packed step gives back.
            for (int32_t p = 0; 2 * p < m; ++p) {
                const int32_t k = 2 * p;
                if (pair_step_available && k + 1 < m && t[k].rule == ModeRule::general &&
                    t[k + 1].rule == ModeRule::general) {
                    if (!packed[p]) pack(MP[p], M[k], M[k + 1]);
                    packed[p] = true;
                    if (pair_step(MP[p], L, t[k], t[k + 1], xi[k], xi[k + 1], xi2[k], xi2[k + 1],
                                  w[k], w[k + 1]))
                        continue;
                }
                if (packed[p]) unpack(MP[p], M[k], M[k + 1]);
                packed[p] = false;
                for (int32_t e = k; e < std::min(k + 2, m); ++e)
                    scalar_step(M[e], L, t[e], xi[e], xi2[e], w[e]);
            }
        }
        for (int32_t p = 0; 2 * p < m; ++p)
            if (packed[p]) unpack(MP[p], M[2 * p], M[2 * p + 1]);
        for (int32_t k = 0; k < m; ++k) write_entry(out, i0 + k, M[k], std::cos(angles[i0 + k]));
    }
}

namespace {

// True when an output array shares memory with an input array or with
// another output array. Hosts pass separate arrays (R's .C passes copies),
// but a C caller may not.
bool outputs_overlap(const JonesOutputs &out, int32_t N, const double *angles, const double *psi,
                     const double *wavelength, const LayerStack &s) {
    const std::size_t n = s.n_layers > 0 ? static_cast<std::size_t>(s.n_layers) : 0;
    const std::size_t m = static_cast<std::size_t>(N);
    const ByteRange outputs[] = {byte_range(out.jpp2, m), byte_range(out.jsp2, m),
                                 byte_range(out.jps2, m), byte_range(out.jss2, m),
                                 byte_range(out.jpp, m),  byte_range(out.jsp, m),
                                 byte_range(out.jps, m),  byte_range(out.jss, m)};
    const ByteRange inputs[] = {byte_range(angles, m),     byte_range(psi, m),
                                byte_range(wavelength, 1), byte_range(s.thickness, n),
                                byte_range(s.theta, n),    byte_range(s.phi, n),
                                byte_range(s.eps_o, n),    byte_range(s.eps_e, n)};
    return calvera::outputs_overlap(outputs, 8, inputs, 8);
}

// The per-entry sweep with its scratch array of n doubles; nothing is
// written if the array cannot be obtained.
void per_entry_sweep(const JonesOutputs &out, int32_t n_angles, const double *angles,
                     const double *psi, const double *wavelength, const LayerStack &stack) {
    const std::size_t count = static_cast<std::size_t>(stack.n_layers);
    auto *scratch = static_cast<double *>(std::malloc(count * sizeof(double)));
    if (scratch == nullptr) return;
    const double lambda = n_angles >= 1 ? *wavelength : std::numeric_limits<double>::quiet_NaN();
    optics_sweep(out, n_angles, angles, psi, lambda, stack, scratch);
    std::free(scratch);
}

}  // namespace

void run_sweep(const JonesOutputs &out, int32_t n_angles, const double *angles, const double *psi,
               const double *wavelength, const LayerStack &stack, int32_t requested_threads) {
    const int32_t n = stack.n_layers;
    // An empty stack needs no scratch array and gives the identity for every
    // entry; the layer arrays, psi and the wavelength are not read.
    if (n <= 0) {
        optics_sweep(out, n_angles, angles, psi, std::numeric_limits<double>::quiet_NaN(), stack,
                     nullptr);
        return;
    }
    // Outputs that overlap the inputs or each other: the entries are taken
    // one after the other, each reading the stack as the writes of the
    // earlier entries left it, on the calling thread only. The layer table
    // and the groups read ahead, so they are used only for separate arrays.
    if (n_angles >= 1 && outputs_overlap(out, n_angles, angles, psi, wavelength, stack)) {
        per_entry_sweep(out, n_angles, angles, psi, wavelength, stack);
        return;
    }
    // The one scratch array of the call: the layer table. If that much cannot
    // be had, the per-entry sweep needs only n doubles; if even those cannot
    // be obtained nothing is written (there is no error channel, and the
    // host's values are the only safe outcome).
    const std::size_t count = static_cast<std::size_t>(n);
    auto *table = static_cast<LayerConstants *>(std::malloc(count * sizeof(LayerConstants)));
    if (table == nullptr) {
        per_entry_sweep(out, n_angles, angles, psi, wavelength, stack);
        return;
    }
    if (n_angles >= 1) {
        prepare_layer_table(table, stack, wave_number(*wavelength));
        // The scheduler's blocks hold whole groups, so that only the last
        // block ends in a shorter group.
        const SweepPlan plan{n_angles, requested_threads, false, kGroup};
        threaded_sweep(plan, [&](int64_t begin, int64_t end) {
            sweep_entries(out, static_cast<int32_t>(begin), static_cast<int32_t>(end), angles, psi,
                          stack, table);
        });
    }
    std::free(table);
}

}  // namespace two_by_two
}  // namespace calvera
