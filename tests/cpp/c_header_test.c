/* Compiles the public header as strict C and calls the library through it:
 * an empty stack gives the identity Jones matrix, and the 2x2 product
 * exchanges the columns of a matrix multiplied by the exchange matrix; the
 * file readers' header compiles as C and a missing file is refused with a
 * message through the handle. */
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
