// Four-by-four solver example: light from a glass half-space (eps 2.25)
// through a uniaxial film (eps_o 2.25, eps_e 2.56, optic axis tilted 40
// degrees from the normal at 30 degrees azimuth, 0.5 um thick) into air,
// at 632.8 nm. The sweep crosses the critical angle of the glass-air
// interface (41.8 degrees): beyond it nothing is transmitted and all the
// light comes back, part of it with its polarisation turned by the film.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "calvera.h"
#include "examples.h"

void run_four_by_four_example() {
    const double pi = 3.14159265358979323846;
    const double deg = pi / 180.0;

    // Media from incidence to exit; lengths in micrometres.
    const int32_t n_layers = 3;
    const Complex eps_o[3] = {{2.25, 0.0}, {2.25, 0.0}, {1.0, 0.0}};
    const Complex eps_e[3] = {{2.25, 0.0}, {2.56, 0.0}, {1.0, 0.0}};
    const double theta[3] = {0.0, 40.0 * deg, 0.0};
    const double phi[3] = {0.0, 30.0 * deg, 0.0};
    const double thickness[3] = {0.0, 0.5, 0.0};
    const double wavelength = 0.6328;

    enum { kPoints = 9 };
    const double incidence_deg[kPoints] = {0, 10, 20, 30, 40, 45, 50, 60, 70};
    double angles[kPoints], psi[kPoints];
    for (int i = 0; i < kPoints; ++i) {
        angles[i] = incidence_deg[i] * deg;
        psi[i] = 0.0;
    }
    double power[8 * kPoints];
    Complex amplitude[8 * kPoints];
    const int32_t n_points = kPoints;
    ainter_(&n_layers, &n_points, eps_o, eps_e, phi, theta, thickness, &wavelength, power,
            amplitude, angles, psi);

    std::printf("Four-by-four solver: glass | uniaxial film 0.5 um | air, 632.8 nm\n");
    std::printf("(Xy: X out per y in)\n");
    std::printf("%6s %8s %8s %8s %8s %8s %8s %8s %8s\n", "angle", "Rpp", "Rss", "Rsp", "Rps", "Tpp",
                "Tss", "Tsp", "Tps");
    for (int i = 0; i < kPoints; ++i) {
        const double *p = &power[8 * i];
        // Order per point: Rpp, Rsp, Rps, Rss, Tpp, Tsp, Tps, Tss.
        std::printf("%6.1f %8.5f %8.5f %8.5f %8.5f %8.5f %8.5f %8.5f %8.5f\n", incidence_deg[i],
                    p[0], p[3], p[1], p[2], p[4], p[7], p[5], p[6]);
    }
    std::printf("\n");
}
