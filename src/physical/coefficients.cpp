// Jones matrices and Poynting power fractions from mode amplitudes (see
// coefficients.h).
#include "physical/coefficients.h"

#include "common/complex_plain.h"

namespace calvera {
namespace physical {

namespace {

inline double norm2(Complex z) { return z.re * z.re + z.im * z.im; }

// Element (i, j) of a column-major 2x2 block.
inline Complex element(const Complex z[4], int i, int j) { return z[2 * j + i]; }

}  // namespace

void reflection_coefficients(const Complex z[4], const SlotBasis &in, Complex r[4], double R[4]) {
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const Complex zij = element(z, in.raw[i], in.raw[j]);
            // The reflected wave travels towards -z: its flux is negative.
            r[2 * j + i] =
                plain::div(plain::mul(zij, in.backward_amplitude[i]), in.forward_amplitude[j]);
            R[2 * j + i] = norm2(zij) * (0.0 - in.backward_flux[i]) / in.forward_flux[j];
        }
}

void transmission_coefficients(const Complex z[4], const SlotBasis &in, const SlotBasis &out,
                               Complex t[4], double T[4]) {
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const Complex zij = element(z, out.raw[i], in.raw[j]);
            t[2 * j + i] =
                plain::div(plain::mul(zij, out.forward_amplitude[i]), in.forward_amplitude[j]);
            T[2 * j + i] = norm2(zij) * out.forward_flux[i] / in.forward_flux[j];
        }
}

}  // namespace physical
}  // namespace calvera
