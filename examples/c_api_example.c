/* The public C API in a few lines: a quarter-wave film of magnesium
 * fluoride on glass (an anti-reflection coating), its reflectance over a
 * spectrum at two angles from the four-by-four solver, the ellipsometric
 * angles of the reflection, and what a status means when an entry fails.
 *
 *   cc c_api_example.c -lcalvera -lm
 */
#include <math.h>
#include <stdio.h>

#define CALVERA_NO_LEGACY /* only the calvera_ names */
#include "calvera.h"

int main(void) {
    /* Air | MgF2 (n = 1.38) a quarter wave thick at 550 nm | glass (n =
     * 1.52). Lengths in micrometres; one permittivity set for every
     * wavelength (no dispersion in this sketch). */
    const calvera_complex eps[3] = {{1.0, 0.0}, {1.38 * 1.38, 0.0}, {1.52 * 1.52, 0.0}};
    const double tilt[3] = {0.0, 0.0, 0.0}, azimuth[3] = {0.0, 0.0, 0.0};
    const double thickness[3] = {0.0, 0.55 / (4.0 * 1.38), 0.0};
    const calvera_stack stack = {3, 1, eps, eps, tilt, azimuth, thickness, NULL};

    enum { N_W = 5, N_P = 2 };
    const double wavelengths[N_W] = {0.45, 0.5, 0.55, 0.6, -0.65}; /* the last is refused */
    const double angles[N_P] = {0.0, 60.0 * 3.141592653589793 / 180.0};
    const double offsets[N_P] = {0.0, 0.0};
    calvera_complex r[4 * N_W * N_P];
    double R[4 * N_W * N_P];
    int32_t status[N_W * N_P];

    printf("Calvera %d.%d.%d\n", (int)calvera_version() / 10000, (int)calvera_version() / 100 % 100,
           (int)calvera_version() % 100);
    const calvera_status s = calvera_solve_4x4(&stack, N_W, wavelengths, N_P, angles, offsets, r,
                                               NULL, R, NULL, status, 0);
    printf("call: %s\n", calvera_status_string(s));
    for (int w = 0; w < N_W; ++w)
        for (int i = 0; i < N_P; ++i) {
            const int k = w * N_P + i; /* point fastest */
            if (status[k] != CALVERA_OK) {
                printf("%5.3f um %4.1f deg: %s\n", wavelengths[w],
                       angles[i] * 180 / 3.141592653589793, calvera_status_string(status[k]));
                continue;
            }
            printf("%5.3f um %4.1f deg: Rp %.5f Rs %.5f\n", wavelengths[w],
                   angles[i] * 180 / 3.141592653589793, R[4 * k + 0], R[4 * k + 3]);
        }

    /* Psi and Delta of the reflection at 550 nm, 60 degrees (entry 2 * N_P
     * + 1), with the reflected p amplitude reversed as ellipsometers read
     * it. */
    double psi[3], delta[3];
    int32_t e_status;
    calvera_ellipsometry_of_jones(1, &r[4 * (2 * N_P + 1)], 1, psi, delta, &e_status);
    printf("550 nm, 60 deg: Psi %.4f deg, Delta %.4f deg\n", psi[0] * 180 / 3.141592653589793,
           delta[0] * 180 / 3.141592653589793);
    return s == CALVERA_BAD_VALUE && e_status == CALVERA_OK ? 0 : 1;
}
