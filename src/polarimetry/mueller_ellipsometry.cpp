// Psi, Delta and the degree of polarisation from a Mueller matrix of the
// isotropic block form (see mueller_ellipsometry.h).
#include "polarimetry/mueller_ellipsometry.h"

#include <cmath>

#include "common/status.h"

namespace calvera {
namespace polarimetry {

namespace {

// Entry (row, column) counted from 1, column by column.
inline double entry(const double *m, int row, int column) {
    // Row 4, column 3 reads m[4 * 2 + 3] = m[11].
    return m[4 * (column - 1) + (row - 1)];
}

void fill_nan(double *angles) { angles[0] = angles[1] = angles[2] = NAN; }

}  // namespace

int32_t mueller_ellipsometry(const double *m, DeltaConvention convention, double *angles) {
    // This test has to precede the form test: a NaN departure compares false with the tolerance
    // and would pass as a match.
    for (int k = 0; k < 16; ++k)
        if (!std::isfinite(m[k])) {
            fill_nan(angles);
            return kNotFinite;
        }
    const double m11 = entry(m, 1, 1);
    if (!(m11 > 0.0)) {
        fill_nan(angles);
        return kNoLight;
    }
    // Scaling by m11 lets the matrix come in unnormalised: m11 = 0.04 allows departures up to
    // 4e-11.
    const double tolerance = kIsotropicFormTolerance * m11;
    // Eight entries that must vanish, then four pair conditions; m34 and m43 are added because
    // they must be opposite.
    const double departures[] = {entry(m, 1, 3),
                                 entry(m, 1, 4),
                                 entry(m, 2, 3),
                                 entry(m, 2, 4),
                                 entry(m, 3, 1),
                                 entry(m, 3, 2),
                                 entry(m, 4, 1),
                                 entry(m, 4, 2),
                                 entry(m, 1, 2) - entry(m, 2, 1),
                                 entry(m, 2, 2) - m11,
                                 entry(m, 3, 3) - entry(m, 4, 4),
                                 entry(m, 3, 4) + entry(m, 4, 3)};
    for (double d : departures)
        if (std::fabs(d) > tolerance) {
            fill_nan(angles);
            return kBadValue;
        }
    const double sign = convention == kDeltaReversedReflectedP ? -1.0 : 1.0;
    // One entry of each pair suffices, since its partner has just been matched within tolerance.
    // With m11 = 2 and m12 = -1, N = 0.5 and Psi = acos(0.5) / 2 = pi/6.
    const double N = -entry(m, 1, 2) / m11;
    const double C = sign * entry(m, 3, 3) / m11;
    const double S = sign * entry(m, 4, 3) / m11;
    // Rounding may put N a little beyond +-1.
    angles[0] = 0.5 * std::acos(N > 1.0 ? 1.0 : (N < -1.0 ? -1.0 : N));
    angles[1] = (C == 0.0 && S == 0.0) ? NAN : std::atan2(S, C);
    // N enters unclamped, so rounding can carry P slightly above 1.
    angles[2] = std::sqrt(N * N + C * C + S * S);
    return kOk;
}

}  // namespace polarimetry
}  // namespace calvera
