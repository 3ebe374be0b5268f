/* Compiles the public header as strict C and calls the library through it:
 * an empty stack gives the identity Jones matrix, the 2x2 product exchanges
 * the columns of a matrix multiplied by the exchange matrix, the public
 * four-by-four solver gives a bare interface's Fresnel reflectance at
 * normal incidence, with NaN and a status for a wavelength that is not
 * positive, and a missing material file is refused with a message through
 * the reader's handle. */
#include <stdio.h>

#include "calvera.h"
#include "calvera/material_files.h"

int main(void) {
    int failures = 0;

    Mat2 a = {{{1, 0}, {2, 0}, {3, 0}, {4, 0}}};
    Mat2 swap = {{{0, 0}, {1, 0}, {1, 0}, {0, 0}}};
    Mat2 x;
    _lien_2x2_cmm(&a, &swap, &x);
    if (x.m[0].re != 2 || x.m[1].re != 1 || x.m[2].re != 4 || x.m[3].re != 3) {
        printf("FAIL: product\n");
        failures++;
    }

    double angles[2] = {0.0, 0.3}, psi[2] = {0.0, 1.0}, wavelength = 0.5;
    int32_t n_angles = 2, n_layers = 0;
    double jpp2[2], jsp2[2], jps2[2], jss2[2];
    Complex jpp[2], jsp[2], jps[2], jss[2];
    lien_2x2_optics(jpp2, jsp2, jps2, jss2, jpp, jsp, jps, jss, &n_angles, angles, psi, &wavelength,
                    &n_layers, NULL, NULL, NULL, NULL, NULL);
    for (int i = 0; i < 2; i++) {
        if (jpp2[i] != 1 || jss2[i] != 1 || jsp2[i] != 0 || jps2[i] != 0 || jpp[i].re != 1 ||
            jss[i].re != 1) {
            printf("FAIL: empty stack, entry %d\n", i);
            failures++;
        }
    }

    {
        const calvera_complex eps_o[2] = {{1.0, 0.0}, {2.25, 0.0}};
        const double zeros[2] = {0.0, 0.0};
        const calvera_stack stack = {2, 1, eps_o, eps_o, zeros, zeros, zeros, NULL};
        const double wavelengths[2] = {0.5, -0.5}, angle = 0.0, azimuth = 0.0;
        double R[8];
        int32_t status[2];
        const calvera_status s = calvera_solve_4x4(&stack, 2, wavelengths, 1, &angle, &azimuth,
                                                   NULL, NULL, R, NULL, status, 1);
        /* (1 - 1.5)^2 / (1 + 1.5)^2 = 0.04 */
        if (s != CALVERA_BAD_VALUE || status[0] != CALVERA_OK || status[1] != CALVERA_BAD_VALUE ||
            R[0] < 0.04 - 1e-15 || R[0] > 0.04 + 1e-15 || R[4] == R[4]) {
            printf("FAIL: calvera_solve_4x4 (status %d, R %g)\n", (int)s, R[0]);
            failures++;
        }
    }
    calvera_material_file *file = NULL;
    if (calvera_material_file_read("/nonexistent/calvera.yml", NULL, CALVERA_SEPARATOR_DETECT,
                                   &file) != 7 ||
        file == NULL || calvera_material_file_message(file)[0] == 0) {
        printf("FAIL: a missing file is refused with a message\n");
        failures++;
    }
    calvera_material_file_free(file);

    printf("%d passed, %d failed\n", failures ? 0 : 1, failures ? 1 : 0);
    return failures ? 1 : 0;
}
