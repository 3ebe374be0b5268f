// Two-by-two solver example: a quarter-wave plate (optic axis in the plate,
// at 45 degrees to the plane of incidence) between crossed polarisers, the
// polariser passing p and the analyser passing s. The sweep tilts the plate
// (angle of incidence) and rotates it about its normal (psi); the crossed
// transmission is then |jsp|^2.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "calvera.h"
#include "examples.h"

void run_two_by_two_example() {
    const double pi = 3.14159265358979323846;
    const double deg = pi / 180.0;

    // Plate: n_o = 1.50, n_e = 1.51, quarter-wave thickness at 550 nm
    // (lengths in micrometres).
    const double wavelength = 0.55;
    const double n_o = 1.50, n_e = 1.51;
    const int32_t n_layers = 1;
    const double thickness[1] = {wavelength / (4.0 * (n_e - n_o))};
    const double theta[1] = {pi / 2.0};
    const double phi[1] = {pi / 4.0};
    const Complex eps_o[1] = {{n_o * n_o, 0.0}};
    const Complex eps_e[1] = {{n_e * n_e, 0.0}};

    const double incidence_deg[] = {0.0, 20.0, 40.0, 60.0};
    const double psi_deg[] = {0.0, 22.5, 45.0};
    enum { kAngles = 4, kPsi = 3, kEntries = kAngles * kPsi };
    double angles[kEntries], psi[kEntries];
    for (int a = 0; a < kAngles; ++a)
        for (int p = 0; p < kPsi; ++p) {
            angles[a * kPsi + p] = incidence_deg[a] * deg;
            psi[a * kPsi + p] = psi_deg[p] * deg;
        }

    double jpp2[kEntries], jsp2[kEntries], jps2[kEntries], jss2[kEntries];
    Complex jpp[kEntries], jsp[kEntries], jps[kEntries], jss[kEntries];
    const int32_t n_angles = kEntries;
    lien_2x2_optics(jpp2, jsp2, jps2, jss2, jpp, jsp, jps, jss, &n_angles, angles, psi, &wavelength,
                    &n_layers, thickness, theta, phi, eps_o, eps_e);

    std::printf(
        "Two-by-two solver: quarter-wave plate (d = %.2f um, axis in plane at 45 deg, "
        "lambda = %.2f um) between crossed p/s polarisers\n",
        thickness[0], wavelength);
    std::printf("%9s %8s %10s %10s %10s %10s %12s\n", "angle/deg", "psi/deg", "|jpp|^2", "|jsp|^2",
                "|jps|^2", "|jss|^2", "T(crossed)");
    for (int i = 0; i < kEntries; ++i)
        std::printf("%9.1f %8.1f %10.6f %10.6f %10.6f %10.6f %12.6f\n", angles[i] / deg,
                    psi[i] / deg, jpp2[i], jsp2[i], jps2[i], jss2[i], jsp2[i]);
}
