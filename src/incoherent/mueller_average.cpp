// Averages of Mueller matrices over an aperture, a band and a thickness
// spread (see mueller_average.h).
//
// The nodes of every point are cut into chunks of a fixed size; one chunk
// of one point is one item of the block scheduler, which sums its nodes'
// weighted matrices in node order. The chunks' sums are then added in chunk
// order on the calling thread. The cut does not depend on the number of
// threads, so neither do the bits. Each worker owns a four-by-four workspace
// for the stack and its mirror and its own copies of the thicknesses (one
// of which a thickness average changes from node to node), all allocated
// before any node is computed. Within a block of the scheduler a node takes
// over the mode constants of the node before it when the ray's azimuth
// offset has the same bits and the wavelength node is the same, which gives
// the bits of preparing them again.
#include "incoherent/mueller_average.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

#include "common/heap_array.h"
#include "common/numbers.h"
#include "common/parallel_for.h"
#include "common/same_bits.h"
#include "common/threaded_sweep.h"
#include "four_by_four/stack_model.h"
#include "four_by_four/workspace.h"
#include "incoherent/stack.h"
#include "kernels/gauss_quadrature.h"
#include "polarimetry/mueller.h"

namespace calvera {
namespace incoherent {

namespace {

// Nodes of one point summed by one item.
constexpr int64_t kNodesPerChunk = 16;

// Outputs per point: two Mueller matrices.
constexpr int kPair = 32;

bool finite_nonnegative(double x) { return std::isfinite(x) && x >= 0.0; }

// Working arrays of the call and of every worker.
template <class T>
using Array = HeapArray<T>;

// The quadrature of the aperture: pupil radii and azimuths with weights.
struct ApertureNode {
    double radius, azimuth, weight;
};

void aperture_nodes(const AverageRequest &request, double n0, Array<ApertureNode> &nodes) {
    if (request.numerical_aperture == 0.0) {
        nodes.assign(1, ApertureNode{0.0, 0.0, 1.0});
        return;
    }
    const int nr = request.n_radial, nb = request.n_azimuth;
    double x[kernels::kMaxQuadratureNodes], w[kernels::kMaxQuadratureNodes];
    kernels::gauss_legendre(nr, x, w);
    const double r_max = request.numerical_aperture / n0;
    // The pupil density 2 r / r_max^2 on [0, r_max]: the uniform rule's
    // weights times r, normalised.
    double total = 0.0;
    for (int i = 0; i < nr; ++i) total += w[i] * 0.5 * (1.0 + x[i]);
    nodes.resize(static_cast<std::size_t>(nr) * static_cast<std::size_t>(nb));
    for (int i = 0; i < nr; ++i) {
        const double radius = r_max * 0.5 * (1.0 + x[i]);
        const double weight = w[i] * 0.5 * (1.0 + x[i]) / total / nb;
        for (int j = 0; j < nb; ++j)
            nodes[static_cast<std::size_t>(nb * i + j)] = {radius, 2.0 * kPi * j / nb, weight};
    }
}

// One ray of the aperture: its angle of incidence and azimuth offset, and
// the turn of the p-s basis from the ray's own to the instrument's.
struct Ray {
    double sin_alpha;
    double cos_alpha;
    double psi;
    double cos_gamma, sin_gamma;  // the ray's plane of incidence, from the nominal one
};

// The ray at pupil radius r and azimuth b around the nominal direction
// (alpha, 0, psi): k = cos rho a + r (cos b e1 + sin b e2) with a = (sin
// alpha, 0, cos alpha), e1 = (cos alpha, 0, -sin alpha), e2 = y.
Ray ray_of(double alpha, double psi, double r, double b) {
    const double sa = std::sin(alpha), ca = std::cos(alpha);
    const double c_rho = std::sqrt(1.0 - r * r);
    const double e1 = r * std::cos(b), e2 = r * std::sin(b);
    const double kx = c_rho * sa + e1 * ca;
    const double ky = e2;
    const double kz = c_rho * ca - e1 * sa;
    Ray ray;
    ray.sin_alpha = std::hypot(kx, ky);
    ray.cos_alpha = kz;
    const double gamma = ray.sin_alpha > 0.0 ? std::atan2(ky, kx) : 0.0;
    // Turning the frame by gamma about z turns every optic axis by -gamma.
    ray.psi = psi - gamma;
    ray.cos_gamma = std::cos(gamma);
    ray.sin_gamma = std::sin(gamma);
    return ray;
}

// The Mueller matrix of the basis turn by chi about the ray: the
// instrument's (p, s) components of a field whose ray components are (a_p,
// a_s) are (cos chi a_p - sin chi a_s, sin chi a_p + cos chi a_s).
void turn(double chi, double *m) {
    const double c = std::cos(chi), s = std::sin(chi);
    const Complex jones[4] = {{c, 0.0}, {s, 0.0}, {-s, 0.0}, {c, 0.0}};
    polarimetry::mueller_from_jones(jones, m);
}

// The instrument's s vector for a ray is the nominal s (y) less its
// component along the ray: in the ray's (s, p) it is along (cos gamma, sin
// gamma cos_z), cos_z the z component of the ray's direction.
double turn_angle(const Ray &ray, double cos_z) {
    return std::atan2(ray.sin_gamma * cos_z, ray.cos_gamma);
}

void to_instrument(const Ray &ray, double cos_out, const double *ray_mueller, double *out) {
    double in[16], outgoing[16], tmp[16];
    turn(-turn_angle(ray, ray.cos_alpha), in);
    turn(turn_angle(ray, cos_out), outgoing);
    // out = outgoing * M * in.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += ray_mueller[4 * k + i] * in[4 * j + k];
            tmp[4 * j + i] = s;
        }
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += outgoing[4 * k + i] * tmp[4 * j + k];
            out[4 * j + i] = s;
        }
}

// Everything a call shares between its workers, read only once the threads
// run.
struct CallData {
    int32_t n = 0;
    Array<int32_t> incoherent;
    int32_t n_incoherent = 0;
    Array<double> mirrored_phi, mirrored_theta, blocks_thickness, mirrored_thickness;
    // Permittivities per wavelength node (one set when none are given), and
    // their mirrors.
    int32_t n_sets = 1;
    Array<Complex> eps_o, eps_e, mirrored_o, mirrored_e;
    Array<double> wavelength, wavelength_weight;
    Array<four_by_four::WaveConstants> wave;
    Array<double> thickness_value, thickness_weight;
    Array<ApertureNode> aperture;
    // Half-angle of the cone of rays around the nominal direction, asin(NA
    // / n0) (0 without an aperture).
    double cone_half_angle = 0.0;
};

struct RecordsDeleter {
    void operator()(BlockRecord *records) const { delete_block_records(records); }
};

struct Worker {
    std::unique_ptr<four_by_four::OwnedWorkspace> workspace;
    Array<double> thickness, blocks, mirrored;
    // The coherent blocks at the last node computed: a spread of an
    // incoherent layer's thickness changes none of them.
    std::unique_ptr<BlockRecord[], RecordsDeleter> records;
};

int32_t refuse(int32_t n_points, int32_t code, double *mueller, double *normalised, double *power,
               int32_t *status) {
    const std::size_t p = static_cast<std::size_t>(n_points);
    fill_nan(mueller, kPair * p);
    fill_nan(normalised, kPair * p);
    fill_nan(power, 4 * p);
    return fill_status(status, n_points, code);
}

// Checks the request against the stack; builds the call's tables.
int32_t prepare_call(const LayerStack &stack, const int32_t *coherent, double wavelength,
                     const AverageRequest &rq, CallData &call) {
    const int32_t n = stack.n_layers;
    call.n = n;
    call.incoherent.resize(static_cast<std::size_t>(n));
    for (int32_t j = 0; j < n; ++j) {
        if (coherent[j] != 0 && coherent[j] != 1) return kBadArgument;
        if (j > 0 && j < n - 1 && coherent[j] == 0) call.incoherent[call.n_incoherent++] = j;
    }
    if (!(std::isfinite(wavelength) && wavelength > 0.0)) return kBadArgument;

    // Aperture.
    const double n0_squared = stack.eps_o[0].re;
    if (!finite_nonnegative(rq.numerical_aperture)) return kBadArgument;
    if (rq.numerical_aperture > 0.0) {
        if (!(n0_squared > 0.0) || !(rq.numerical_aperture < std::sqrt(n0_squared)))
            return kBadArgument;
        if (rq.n_radial < 1 || rq.n_radial > kernels::kMaxQuadratureNodes) return kBadArgument;
        if (rq.n_azimuth < 1 || rq.n_azimuth > kMaxAzimuthNodes) return kBadArgument;
    }
    aperture_nodes(rq, std::sqrt(n0_squared), call.aperture);
    if (rq.numerical_aperture > 0.0)
        call.cone_half_angle = std::asin(rq.numerical_aperture / std::sqrt(n0_squared));

    // Band.
    const int32_t n_spectral = rq.line_shape == kLineNone ? 1 : rq.n_spectral;
    if (rq.line_shape != kLineNone && (n_spectral < 1 || n_spectral > kernels::kMaxQuadratureNodes))
        return kBadArgument;
    call.wavelength.resize(static_cast<std::size_t>(n_spectral));
    call.wavelength_weight.resize(static_cast<std::size_t>(n_spectral));
    if (spectral_nodes(rq.line_shape, n_spectral, wavelength, rq.bandwidth, call.wavelength.data(),
                       call.wavelength_weight.data()) != kOk)
        return kBadArgument;
    call.wave.resize(call.wavelength.size());
    for (std::size_t k = 0; k < call.wavelength.size(); ++k)
        call.wave[k] = four_by_four::wave_constants(call.wavelength[k]);
    if (rq.n_eps_sets != 0 && rq.n_eps_sets != n_spectral) return kBadArgument;
    if (rq.n_eps_sets != 0 && (!rq.eps_o_nodes || !rq.eps_e_nodes)) return kBadArgument;
    call.n_sets = rq.n_eps_sets == 0 ? 1 : rq.n_eps_sets;
    const std::size_t all = static_cast<std::size_t>(n) * static_cast<std::size_t>(call.n_sets);
    const Complex *source_o = rq.n_eps_sets == 0 ? stack.eps_o : rq.eps_o_nodes;
    const Complex *source_e = rq.n_eps_sets == 0 ? stack.eps_e : rq.eps_e_nodes;
    call.eps_o.assign(source_o, source_o + all);
    call.eps_e.assign(source_e, source_e + all);
    call.mirrored_o.resize(all);
    call.mirrored_e.resize(all);
    for (int32_t s = 0; s < call.n_sets; ++s)
        mirror_permittivities(n, &call.eps_o[n * s], &call.eps_e[n * s], &call.mirrored_o[n * s],
                              &call.mirrored_e[n * s]);

    // Thickness.
    if (rq.n_thickness < 1 || rq.n_thickness > kernels::kMaxQuadratureNodes) return kBadArgument;
    if (rq.n_thickness == 1) {
        call.thickness_value.assign(1, 0.0);
        call.thickness_weight.assign(1, 1.0);
    } else {
        if (rq.thickness_layer < 1 || rq.thickness_layer > n - 2) return kBadArgument;
        if (!finite_nonnegative(rq.thickness_sd)) return kBadArgument;
        call.thickness_value.resize(static_cast<std::size_t>(rq.n_thickness));
        call.thickness_weight.resize(static_cast<std::size_t>(rq.n_thickness));
        kernels::gauss_hermite(rq.n_thickness, call.thickness_value.data(),
                               call.thickness_weight.data());
        const double d0 = stack.thickness[rq.thickness_layer];
        for (std::size_t k = 0; k < call.thickness_value.size(); ++k) {
            double &d = call.thickness_value[k];
            d = d0 + rq.thickness_sd * d;
            if (!(d >= 0.0)) return kBadArgument;
        }
    }

    // The mirrored stack and the blocks' thicknesses.
    const std::size_t un = static_cast<std::size_t>(n);
    call.mirrored_phi.resize(un);
    call.mirrored_theta.resize(un);
    call.blocks_thickness.resize(un);
    call.mirrored_thickness.resize(un);
    mirror_stack(stack, call.incoherent.data(), call.n_incoherent, call.mirrored_phi.data(),
                 call.mirrored_theta.data(), call.blocks_thickness.data(),
                 call.mirrored_thickness.data());
    return kOk;
}

}  // namespace

int32_t spectral_nodes(int32_t line_shape, int32_t n, double wavelength, double width,
                       double *nodes, double *weights) {
    if (line_shape == kLineNone) {
        nodes[0] = wavelength;
        weights[0] = 1.0;
        return kOk;
    }
    if (line_shape != kLineGaussian && line_shape != kLineTopHat) return kBadArgument;
    if (n < 1 || n > kernels::kMaxQuadratureNodes || !finite_nonnegative(width) ||
        !std::isfinite(wavelength))
        return kBadArgument;
    double x[kernels::kMaxQuadratureNodes], w[kernels::kMaxQuadratureNodes];
    double scale;
    if (line_shape == kLineGaussian) {
        kernels::gauss_hermite(n, x, w);
        // FWHM = 2 sqrt(2 ln 2) sigma.
        scale = width / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    } else {
        kernels::gauss_legendre(n, x, w);
        scale = 0.5 * width;
    }
    for (int i = 0; i < n; ++i)
        if (!(wavelength + scale * x[i] > 0.0)) return kBadArgument;
    for (int i = 0; i < n; ++i) {
        nodes[i] = wavelength + scale * x[i];
        weights[i] = w[i];
    }
    return kOk;
}

int32_t mueller_average_sweep(const LayerStack &stack, const int32_t *coherent, int32_t n_points,
                              double wavelength, const double *angles, const double *psi,
                              const AverageRequest &request, double *mueller, double *normalised,
                              double *power, int32_t *status, int32_t requested_threads,
                              StatusCodes codes) {
    CallData call;
    Array<double> partial;
    Array<int32_t> partial_status;
    int64_t n_nodes = 0, chunks = 0;
    try {
        const int32_t checked = prepare_call(stack, coherent, wavelength, request, call);
        if (checked != kOk)
            return refuse(n_points, codes(checked), mueller, normalised, power, status);
        n_nodes = static_cast<int64_t>(call.aperture.size()) *
                  static_cast<int64_t>(call.wavelength.size()) *
                  static_cast<int64_t>(call.thickness_value.size());
        if (n_nodes > kMaxAverageNodes)
            return refuse(n_points, codes(kBadArgument), mueller, normalised, power, status);
        chunks = (n_nodes + kNodesPerChunk - 1) / kNodesPerChunk;
        const std::size_t items = static_cast<std::size_t>(n_points * chunks);
        partial.assign(kPair * items, 0.0);
        partial_status.assign(items, kOk);
    } catch (const std::bad_alloc &) {
        return refuse(n_points, codes(kNoMemory), mueller, normalised, power, status);
    }

    const int32_t n = call.n;
    const int64_t items = n_points * chunks;
    const bool aperture = request.numerical_aperture > 0.0;
    const bool spread = request.n_thickness > 1;
    const int32_t varied = request.thickness_layer;
    const bool varied_coherent = spread && coherent[varied] == 1;
    const int64_t n_spectral = static_cast<int64_t>(call.wavelength.size());
    const int64_t n_thick = static_cast<int64_t>(call.thickness_value.size());
    const std::size_t un = static_cast<std::size_t>(n);

    const SweepPlan plan{items, requested_threads};
    auto make = [&] {
        std::unique_ptr<Worker> w(new Worker);
        w->workspace.reset(new four_by_four::OwnedWorkspace(2 * n));
        w->thickness.assign(stack.thickness, stack.thickness + un);
        w->blocks.assign(call.blocks_thickness.begin(), call.blocks_thickness.end());
        w->mirrored.assign(call.mirrored_thickness.begin(), call.mirrored_thickness.end());
        w->records.reset(new_block_records(call.n_incoherent));
        return w.release();
    };

    auto compute = [&](Worker &w, int64_t begin, int64_t end) {
        four_by_four::Workspace &ws = w.workspace->view();
        // The mode constants in the workspace: prepared for this azimuth
        // offset and wavelength node (none yet at the start of the block).
        bool prepared = false;
        double prepared_psi = 0.0;
        int64_t prepared_set = -1;
        const BlockStore store{w.records.get()};
        for (int64_t item = begin; item < end; ++item) {
            const int64_t point = item / chunks;
            const int64_t first = (item % chunks) * kNodesPerChunk;
            const int64_t last = std::min(n_nodes, first + kNodesPerChunk);
            double *sum = &partial[static_cast<std::size_t>(kPair * item)];
            int32_t outcome = kOk;
            // The cone's steepest ray is |alpha| + its half-angle from the
            // normal: at or beyond grazing the aperture is not one of this
            // medium's, whether or not a quadrature node lies there.
            if (aperture && !(std::fabs(angles[point]) + call.cone_half_angle < 0.5 * kPi))
                outcome = kBadValue;
            // Whether the store holds the blocks of the previous node of this
            // item, at the same ray and wavelength node.
            bool stored = false;
            for (int64_t node = first; node < last && outcome == kOk; ++node) {
                const int64_t a = node / (n_spectral * n_thick);
                const int64_t s = (node / n_thick) % n_spectral;
                const int64_t t = node % n_thick;
                const ApertureNode &pupil = call.aperture[static_cast<std::size_t>(a)];
                const int64_t set = call.n_sets == 1 ? 0 : s;
                const Complex *eps_o = &call.eps_o[un * static_cast<std::size_t>(set)];
                const Complex *eps_e = &call.eps_e[un * static_cast<std::size_t>(set)];

                Ray ray{};
                if (aperture) {
                    ray = ray_of(angles[point], psi[point], pupil.radius, pupil.azimuth);
                    if (!(ray.cos_alpha > 0.0)) {
                        outcome = kBadValue;  // the cone reaches grazing incidence
                        break;
                    }
                } else {
                    ray.sin_alpha = std::sin(angles[point]);
                    ray.psi = psi[point];
                }
                if (spread) {
                    const double d = call.thickness_value[static_cast<std::size_t>(t)];
                    w.thickness[varied] = d;
                    if (varied_coherent) {
                        w.blocks[varied] = d;
                        w.mirrored[n - 1 - varied] = d;
                    }
                }
                const IncoherentStack view{
                    LayerStack{n, w.blocks.data(), stack.theta, stack.phi, eps_o, eps_e},
                    LayerStack{n, w.mirrored.data(), call.mirrored_theta.data(),
                               call.mirrored_phi.data(),
                               &call.mirrored_o[un * static_cast<std::size_t>(set)],
                               &call.mirrored_e[un * static_cast<std::size_t>(set)]},
                    w.thickness.data(), call.incoherent.data(), call.n_incoherent};
                const four_by_four::WaveConstants &wave = call.wave[static_cast<std::size_t>(s)];
                if (!prepared || !same_bits(ray.psi, prepared_psi) || s != prepared_set) {
                    prepare_incoherent(ws, view, ray.psi, wave.omega_eps0);
                    prepared = true;
                    prepared_psi = ray.psi;
                    prepared_set = s;
                }
                const double xi = std::sqrt(eps_o[0].re) * ray.sin_alpha;
                double m[kPair];
                // The thickness nodes of one ray and wavelength node follow
                // one another; where the spread layer is incoherent they
                // share every coherent block.
                const bool reuse = stored && t > 0 && spread && !varied_coherent;
                outcome = incoherent_point(ws, view, wave, xi, &m[0], &m[16], &store, reuse);
                stored = outcome == kOk;
                if (outcome != kOk) break;
                const double weight = pupil.weight *
                                      call.wavelength_weight[static_cast<std::size_t>(s)] *
                                      call.thickness_weight[static_cast<std::size_t>(t)];
                if (aperture) {
                    // The transmitted ray's direction in the exit medium.
                    const double nt2 = eps_o[n - 1].re;
                    const double st2 = nt2 > 0.0 ? xi * xi / nt2 : 1.0;
                    const double cos_t = st2 < 1.0 ? std::sqrt(1.0 - st2) : 0.0;
                    double turned[kPair];
                    to_instrument(ray, -ray.cos_alpha, &m[0], &turned[0]);
                    to_instrument(ray, cos_t, &m[16], &turned[16]);
                    polarimetry::accumulate_mueller(&turned[0], weight, &sum[0]);
                    polarimetry::accumulate_mueller(&turned[16], weight, &sum[16]);
                } else {
                    polarimetry::accumulate_mueller(&m[0], weight, &sum[0]);
                    polarimetry::accumulate_mueller(&m[16], weight, &sum[16]);
                }
            }
            partial_status[static_cast<std::size_t>(item)] = outcome;
        }
    };
    if (!threaded_sweep<Worker>(plan, make, compute))
        return refuse(n_points, codes(kNoMemory), mueller, normalised, power, status);

    // The chunks' sums in chunk order.
    int32_t worst = kOk;
    for (int64_t point = 0; point < n_points; ++point) {
        double total[kPair] = {};
        int32_t outcome = kOk;
        for (int64_t c = 0; c < chunks; ++c) {
            const std::size_t item = static_cast<std::size_t>(point * chunks + c);
            outcome = std::max(outcome, partial_status[item]);
            for (int k = 0; k < kPair; ++k) total[k] += partial[kPair * item + k];
        }
        double *m = &mueller[kPair * point];
        double *m_norm = &normalised[kPair * point];
        double *p = &power[4 * point];
        status[point] = codes(outcome);
        worst = std::max(worst, status[point]);
        if (outcome != kOk) {
            fill_nan(m, kPair);
            fill_nan(m_norm, kPair);
            fill_nan(p, 4);
            continue;
        }
        for (int k = 0; k < kPair; ++k) m[k] = m_norm[k] = total[k];
        polarimetry::normalise_mueller(&m_norm[0]);
        polarimetry::normalise_mueller(&m_norm[16]);
        // Unit incident power of p light is the Stokes vector (1, 1, 0, 0),
        // of s light (1, -1, 0, 0).
        p[0] = m[0] + m[4];
        p[1] = m[0] - m[4];
        p[2] = m[16] + m[20];
        p[3] = m[16] - m[20];
    }
    return worst;
}

}  // namespace incoherent
}  // namespace calvera
