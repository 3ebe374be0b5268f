// Fields and absorption in stacks of general layers (tensor_fields.h).
#include "fields/tensor_fields.h"

#include <cmath>

#include "common/status.h"
#include "four_by_four/general_modes.h"
#include "physical/general_solver.h"

namespace calvera {
namespace fields {

namespace {

using cplx = std::complex<double>;
using four_by_four::general::flux_z;
using four_by_four::general::Tensor3;
using four_by_four::general::Vector4;
using physical::BlockScattering;
using physical::MediumWaves;
using Block = Eigen::Matrix<cplx, 2, 2>;
using Pair = Eigen::Matrix<cplx, 2, 1>;

Block block_of(const cplx m[4]) {
    Block b;
    b << m[0], m[2], m[1], m[3];  // column by column: entry (o, i) at 2 i + o
    return b;
}

// The waves and amplitudes of one medium: a forward amplitudes at the
// entry face (the first interface for the incidence medium), b backward ones
// at the exit face (the first interface for the incidence medium, zero in
// the exit medium), d the thickness crossed (0 for the outer media).
struct MediumField {
    MediumWaves waves;
    Pair a, b;
    double d;  // in units of 1 / k0
};

// The field vector at depth s (units of 1 / k0) from the entry face.
Vector4 field_vector(const MediumField &m, double s) {
    Vector4 psi = Vector4::Zero();
    const cplx i(0.0, 1.0);
    for (int k = 0; k < 2; ++k) {
        psi += m.a(k) * std::exp(i * m.waves.q[k] * s) * m.waves.field.col(k);
        psi += m.b(k) * std::exp(i * m.waves.q[2 + k] * (s - m.d)) * m.waves.field.col(2 + k);
    }
    return psi;
}

bool finite(const Pair &p) { return p.allFinite(); }

class StackField {
  public:
    StackField(int32_t n, const calvera_complex *eps, const double *thickness, double k0,
               double alpha, double azimuth)
        : n_(n), eps_(eps), thickness_(thickness), k0_(k0), azimuth_(azimuth) {
        xi_ = std::sqrt(eps[0].re) * std::sin(alpha);
    }

    // The outer media and the whole stack's scattering matrix.
    bool prepare(const cplx polarisation[2]) {
        if (!physical::medium_waves(eps_, xi_, azimuth_, false, incidence_.waves)) return false;
        if (n_ == 1) {
            exit_.waves = incidence_.waves;
        } else if (!physical::medium_waves(eps_ + 9 * (n_ - 1), xi_, azimuth_, false,
                                           exit_.waves)) {
            return false;
        }
        BlockScattering whole;
        if (!physical::tensor_block(n_, eps_, thickness_, k0_, xi_, azimuth_, incidence_.waves,
                                    exit_.waves, whole))
            return false;
        incidence_.a << polarisation[0], polarisation[1];
        incidence_.d = 0.0;
        // The waves of the incidence medium run from its face at z = 0.
        incidence_.b = block_of(whole.s21) * incidence_.a;
        exit_.a = n_ == 1 ? incidence_.a : Pair(block_of(whole.s11) * incidence_.a);
        exit_.b.setZero();
        exit_.d = 0.0;
        return finite(incidence_.b) && finite(exit_.a);
    }

    // Film j's waves and amplitudes.
    bool film(int32_t j, MediumField &f) const {
        if (!physical::medium_waves(eps_ + 9 * j, xi_, azimuth_, true, f.waves)) return false;
        BlockScattering front, back;
        if (!physical::tensor_block(j + 1, eps_, thickness_, k0_, xi_, azimuth_, incidence_.waves,
                                    f.waves, front) ||
            !physical::tensor_block(n_ - j, eps_ + 9 * j, thickness_ + j, k0_, xi_, azimuth_,
                                    f.waves, exit_.waves, back))
            return false;
        f.d = k0_ * thickness_[j];
        const cplx i(0.0, 1.0);
        const Eigen::DiagonalMatrix<cplx, 2> pf(std::exp(i * f.waves.q[0] * f.d),
                                                std::exp(i * f.waves.q[1] * f.d));
        const Eigen::DiagonalMatrix<cplx, 2> pb(std::exp(-i * f.waves.q[2] * f.d),
                                                std::exp(-i * f.waves.q[3] * f.d));
        const Block g = block_of(back.s21);
        const Block loop = Block::Identity() - block_of(front.s12) * (pb * (g * pf));
        const cplx det = loop(0, 0) * loop(1, 1) - loop(0, 1) * loop(1, 0);
        if (det == cplx(0.0, 0.0) || !std::isfinite(std::abs(det))) return false;
        Block inv;
        inv << loop(1, 1) / det, -loop(0, 1) / det, -loop(1, 0) / det, loop(0, 0) / det;
        f.a = inv * (block_of(front.s11) * incidence_.a);
        f.b = g * (pf * f.a);
        return finite(f.a) && finite(f.b);
    }

    // (Ex, Ey, Ez) of a field vector in medium j.
    void electric(int32_t j, const Vector4 &psi, cplx e[3]) const {
        const calvera_complex *m = eps_ + 9 * j;
        Tensor3 t;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) t(r, c) = cplx(m[3 * c + r].re, m[3 * c + r].im);
        t = four_by_four::general::turned_about_z(t, azimuth_);
        e[0] = psi(0);
        e[1] = psi(2);
        // z component of kappa x H = -eps E, with H = kappa x E.
        e[2] = -(xi_ * psi(1) + t(2, 0) * psi(0) + t(2, 1) * psi(2)) / t(2, 2);
    }

    double incident_flux() const {
        Vector4 psi = incidence_.a(0) * incidence_.waves.field.col(0) +
                      incidence_.a(1) * incidence_.waves.field.col(1);
        return flux_z(psi);
    }
    double reflected_flux() const {
        Vector4 psi = incidence_.b(0) * incidence_.waves.field.col(2) +
                      incidence_.b(1) * incidence_.waves.field.col(3);
        return -flux_z(psi);
    }
    double transmitted_flux() const { return flux_z(field_vector(exit_, 0.0)); }

    const MediumField &incidence() const { return incidence_; }
    const MediumField &exit() const { return exit_; }
    double k0() const { return k0_; }

  private:
    int32_t n_;
    const calvera_complex *eps_;
    const double *thickness_;
    double k0_, azimuth_, xi_ = 0.0;
    MediumField incidence_, exit_;
};

}  // namespace

int32_t tensor_field(int32_t n_layers, const calvera_complex *eps, const double *thickness,
                     double k0, double alpha, double azimuth, const cplx polarisation[2], double z,
                     cplx field[3]) {
    StackField s(n_layers, eps, thickness, k0, alpha, azimuth);
    if (!s.prepare(polarisation)) return kSingular;
    // The medium of depth z: the incidence medium up to 0, film j over
    // (z_j, z_j + d_j], the exit medium beyond.
    int32_t medium = 0;
    double from = 0.0;
    if (z > 0.0) {
        medium = n_layers - 1;
        double face = 0.0;
        for (int32_t j = 1; j + 1 < n_layers; ++j) {
            if (z <= face + thickness[j] && thickness[j] > 0.0) {
                medium = j;
                break;
            }
            face += thickness[j];
        }
        from = face;
    }
    Vector4 psi;
    if (medium == 0) {
        psi = field_vector(s.incidence(), k0 * z);
    } else if (medium == n_layers - 1) {
        psi = field_vector(s.exit(), k0 * (z - from));
    } else {
        MediumField f;
        if (!s.film(medium, f)) return kSingular;
        psi = field_vector(f, k0 * (z - from));
    }
    cplx e[3];
    s.electric(medium, psi, e);
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(e[k].real()) || !std::isfinite(e[k].imag())) return kSingular;
    for (int k = 0; k < 3; ++k) field[k] = e[k];
    return kOk;
}

int32_t tensor_absorption(int32_t n_layers, const calvera_complex *eps, const double *thickness,
                          double k0, double alpha, double azimuth, const cplx polarisation[2],
                          double *absorbed, double *reflected, double *transmitted) {
    StackField s(n_layers, eps, thickness, k0, alpha, azimuth);
    if (!s.prepare(polarisation)) return kSingular;
    const double incident = s.incident_flux();
    if (!(incident > 0.0)) return kNoLight;
    const double r = s.reflected_flux() / incident, t = s.transmitted_flux() / incident;
    if (!std::isfinite(r) || !std::isfinite(t)) return kSingular;
    // First pass: every film's fraction (nothing written on failure).
    for (int32_t j = 1; j + 1 < n_layers; ++j) {
        MediumField f;
        if (!s.film(j, f)) return kSingular;
        const double a = (flux_z(field_vector(f, 0.0)) - flux_z(field_vector(f, f.d))) / incident;
        if (!std::isfinite(a)) return kSingular;
        if (absorbed) absorbed[j - 1] = a;
    }
    if (reflected) *reflected = r;
    if (transmitted) *transmitted = t;
    return kOk;
}

}  // namespace fields
}  // namespace calvera
