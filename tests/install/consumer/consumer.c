/* A program outside the project, built against an installed Calvera: the
 * reflectance of glass (eps = 2.25) in air at normal incidence must be the
 * Fresnel value ((1 - 1.5) / (1 + 1.5))^2 = 0.04 and the transmittance the
 * rest. Prints the values and exits with 0 when they agree. */
#include <math.h>
#include <stdio.h>

#include "calvera.h"

int main(void) {
    int32_t n_layers = 2, n_points = 1, n_threads = 1, status = -1;
    Complex eps[2] = {{1.0, 0.0}, {2.25, 0.0}};
    double phi[2] = {0.0, 0.0}, theta[2] = {0.0, 0.0}, thickness[2] = {0.0, 0.0};
    double wavelength = 0.6328, angle = 0.0, psi = 0.0;
    Complex amplitude[8];
    double power[8];
    int32_t result =
        calvera_4x4_physical(&n_layers, &n_points, eps, eps, phi, theta, thickness, &wavelength,
                             &angle, &psi, amplitude, power, &status, &n_threads);
    /* power: R pp, sp, ps, ss, then T pp, sp, ps, ss */
    printf("status %d Rpp %.15f Tpp %.15f\n", (int)result, power[0], power[4]);
    if (result != 0 || status != 0) return 1;
    if (fabs(power[0] - 0.04) > 1e-14 || fabs(power[3] - 0.04) > 1e-14) return 1;
    if (fabs(power[4] - 0.96) > 1e-14 || fabs(power[7] - 0.96) > 1e-14) return 1;
    return 0;
}
