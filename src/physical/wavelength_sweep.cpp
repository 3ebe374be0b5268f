// The threaded sweeps of the physical outputs over (wavelength, point) pairs
// (see wavelength_sweep.h).
//
// Every worker owns its working storage, allocated on the calling thread
// before any pair is computed: for the four-by-four sweep a workspace of the
// stack's mode constants and the row-scale store of the 4x4 inversions; for
// the extended Jones sweep the same workspace and tables of the films'
// two-by-two layer constants and azimuth terms. A worker prepares what
// depends on the wavelength (the wave constants, the film table) when its
// block enters a wavelength, and the four-by-four layer constants (and the
// films' azimuth terms) again only when the azimuth offset changes: the
// points of one wavelength and offset share one preparation, which gives
// the bits of preparing it afresh. Nothing is
// printed: a singular pair is reported in its status.
#include "physical/wavelength_sweep.h"

#include <cmath>
#include <cstddef>
#include <memory>

#include "common/byte_ranges.h"
#include "common/same_bits.h"
#include "common/threaded_sweep.h"
#include "four_by_four/stack_model.h"
#include "four_by_four/workspace.h"
#include "physical/extended_jones.h"
#include "physical/scattering_outputs.h"

namespace calvera {
namespace physical {

namespace {

using four_by_four::WaveConstants;

// Whether an output array shares memory with an input or another output:
// then a pair's results could change what later pairs read, and only the
// order pair after pair on one thread (the single-wavelength sweeps called
// one wavelength after the other) defines the outcome.
bool outputs_alias_inputs(const SpectralStack &s, int32_t n_points, const double *angles,
                          const double *psi, ByteRange amplitude, ByteRange power,
                          ByteRange status) {
    const LayerStack &l = s.layers;
    const std::size_t n = static_cast<std::size_t>(l.n_layers);
    const std::size_t w = static_cast<std::size_t>(s.n_wavelengths);
    const std::size_t p = static_cast<std::size_t>(n_points);
    const ByteRange in[8] = {byte_range(l.eps_o, n * w), byte_range(l.eps_e, n * w),
                             byte_range(l.phi, n),       byte_range(l.theta, n),
                             byte_range(l.thickness, n), byte_range(s.wavelengths, w),
                             byte_range(angles, p),      byte_range(psi, p)};
    const ByteRange out[3] = {amplitude, power, status};
    return outputs_overlap(out, 3, in, 8);
}

bool all_finite(const Complex *a, const double *p, int n) {
    for (int m = 0; m < n; ++m)
        if (!std::isfinite(a[m].re) || !std::isfinite(a[m].im) || !std::isfinite(p[m]))
            return false;
    return true;
}

// Four-by-four worker: its mode constants are those of the stack at the
// last wavelength and azimuth offset prepared.
class ScatteringWorker {
  public:
    static constexpr int kOutputs = 8;
    // The recursion builds its interfaces from the closed-form inverse of
    // each medium's mode matrix, formed once per medium with its inverse
    // propagation factors, and falls back to the LU inversion where modes
    // nearly coincide (four_by_four/scattering_recursion.h).
    explicit ScatteringWorker(const SpectralStack &stack) : ws_(stack.layers.n_layers) {
        ws_.view().closed_form_interfaces = true;
    }
    // Whether the geometry (tilts, azimuths) stays as it is through the
    // sweep: then a preparation at the offset of the last one keeps its
    // axis trigonometry.
    void set_fixed_inputs(bool fixed) { fixed_inputs_ = fixed; }
    void enter_wavelength(const LayerStack &, const WaveConstants &) {}
    int32_t point(const LayerStack &layers, const WaveConstants &wave, double alpha, double psi,
                  bool prepared, Complex amplitude[8], double power[8]) {
        four_by_four::Workspace &ws = ws_.view();
        if (!prepared) {
            if (fixed_inputs_ && has_table_ && same_bits(psi, table_psi_))
                four_by_four::prepare_permittivities(ws, layers, wave.omega_eps0);
            else
                four_by_four::prepare_constants(ws, layers, psi, 1.0, wave.omega_eps0);
            has_table_ = true;
            table_psi_ = psi;
        }
        return scattering_outputs(ws, layers, wave, alpha, psi, amplitude, power);
    }

  private:
    four_by_four::OwnedWorkspace ws_;
    bool fixed_inputs_ = false;
    bool has_table_ = false;
    double table_psi_ = 0.0;
};

// Extended Jones worker: the runs of the films at the wavelength its block
// is in, and every layer's mode constants of the last azimuth offset
// prepared.
class ExtendedJonesWorker {
  public:
    static constexpr int kOutputs = 4;
    explicit ExtendedJonesWorker(const SpectralStack &stack)
        : ws_(stack.layers.n_layers),
          runs_(new FilmRun[static_cast<std::size_t>(stack.layers.n_layers)]) {
        ws_.view().closed_form_interfaces = true;
    }
    void set_fixed_inputs(bool) {}
    void enter_wavelength(const LayerStack &layers, const WaveConstants &) {
        prepare_films(runs_.get(), layers);
    }
    int32_t point(const LayerStack &layers, const WaveConstants &wave, double alpha, double psi,
                  bool prepared, Complex t[4], double T[4]) {
        four_by_four::Workspace &ws = ws_.view();
        if (!prepared) prepare_offset(ws, layers, runs_.get(), wave, psi);
        return extended_jones(ws, layers, runs_.get(), wave, alpha, psi, t, T);
    }

  private:
    four_by_four::OwnedWorkspace ws_;
    std::unique_ptr<FilmRun[]> runs_;
};

// The sweep of either worker over every pair, point fastest within a
// wavelength. A block may begin anywhere in a wavelength and run on into the
// next ones; the pair that opens a block or a wavelength prepares afresh.
template <class Worker>
int32_t spectral_pairs(const SpectralStack &stack, int32_t n_points, const double *angles,
                       const double *psi, Complex *amplitude, double *power, int32_t *status,
                       int32_t requested_threads, StatusCodes codes) {
    constexpr int kOut = Worker::kOutputs;
    const int64_t n_pairs = static_cast<int64_t>(stack.n_wavelengths) * n_points;
    const std::size_t pairs = static_cast<std::size_t>(n_pairs);
    const bool aliased =
        outputs_alias_inputs(stack, n_points, angles, psi, byte_range(amplitude, kOut * pairs),
                             byte_range(power, kOut * pairs), byte_range(status, pairs));
    const SweepPlan plan{n_pairs, requested_threads, aliased};
    auto make = [&] {
        Worker *worker = new Worker(stack);
        worker->set_fixed_inputs(!aliased);
        return worker;
    };
    auto compute = [&](Worker &state, int64_t begin, int64_t end) {
        int32_t w = static_cast<int32_t>(begin / n_points);
        int32_t i = static_cast<int32_t>(begin % n_points);
        bool entering = true;
        LayerStack layers{};
        WaveConstants wave{};
        bool usable = true;
        for (int64_t k = begin; k < end; ++k) {
            if (entering) {
                layers = stack.at(w);
                // A vacuum wavelength must be positive and finite: there is
                // no wave otherwise (a negative one would give a gain for a
                // lossy medium), and the pairs are refused.
                const double lambda = stack.wavelengths[w];
                usable = lambda > 0.0 && std::isfinite(lambda);
                wave = four_by_four::wave_constants(usable ? lambda : 1.0);
                if (usable) state.enter_wavelength(layers, wave);
            }
            if (!usable) {
                for (int m = 0; m < kOut; ++m) {
                    amplitude[kOut * k + m] = Complex{NAN, NAN};
                    power[kOut * k + m] = NAN;
                }
                status[k] = codes(kBadValue);
                entering = ++i == n_points;
                if (entering) {
                    i = 0;
                    ++w;
                }
                continue;
            }
            // Constants prepared for the previous point of this wavelength
            // serve when the azimuth offset has the same bits.
            const bool prepared = !entering && !aliased && same_bits(psi[i], psi[i - 1]);
            Complex a[kOut];
            double p[kOut];
            int32_t s = state.point(layers, wave, angles[i], psi[i], prepared, a, p);
            // An output that overflowed (or a NaN input that reached it) is
            // no answer: the pair is singular, its outputs untouched.
            if (s == kOk && !all_finite(a, p, kOut)) s = kSingular;
            if (s == kOk)
                for (int m = 0; m < kOut; ++m) {
                    amplitude[kOut * k + m] = a[m];
                    power[kOut * k + m] = p[m];
                }
            status[k] = codes(s);
            entering = ++i == n_points;
            if (entering) {
                i = 0;
                ++w;
            }
        }
    };
    return threaded_status_sweep<Worker>(plan, status, codes, make, compute);
}

}  // namespace

// The two sweeps of wavelength_sweep.h (arguments in its order): the worker
// decides the outputs.
int32_t scattering_spectral_sweep(const SpectralStack &s, int32_t n, const double *alpha,
                                  const double *psi, Complex *r_t, double *R_T, int32_t *status,
                                  int32_t threads, StatusCodes codes) {
    return spectral_pairs<ScatteringWorker>(s, n, alpha, psi, r_t, R_T, status, threads, codes);
}

int32_t extended_jones_spectral_sweep(const SpectralStack &s, int32_t n, const double *alpha,
                                      const double *psi, Complex *t, double *T, int32_t *status,
                                      int32_t threads, StatusCodes codes) {
    return spectral_pairs<ExtendedJonesWorker>(s, n, alpha, psi, t, T, status, threads, codes);
}

}  // namespace physical
}  // namespace calvera
