// The realistic stack and sweep of the two-by-two benchmarks, and their
// output arrays.
#ifndef CALVERA_BENCH_TWO_BY_TWO_STACK_H
#define CALVERA_BENCH_TWO_BY_TWO_STACK_H

#include <cstdint>
#include <vector>

#include "calvera.h"

namespace calvera_bench {
namespace two_by_two {

// Host arrays of a stack, in the argument order of the entry points.
struct StackArrays {
    std::vector<double> thickness, theta, phi;
    std::vector<Complex> eps_o, eps_e;
    int32_t n() const { return static_cast<int32_t>(theta.size()); }
};

// glass | n uniaxial layers | air, as the two-by-two solver takes it: the
// glass (first array element) sets the index of incidence, glass and air are
// zero-thickness isotropic entries, and the n layers in between form a
// weakly absorbing liquid-crystal-like film 5 wavelengths thick whose optic
// axis tilts from 0.35 to 1.25 rad and back and turns by 1.6 rad through the
// film. So the arrays hold n + 2 layers.
StackArrays realistic_stack(int n_uniaxial);

// The same film with a graded material: eps_o and eps_e change a little
// from each layer to the next, so no layer shares its ordinary wave with its
// neighbour (the general cost per layer-point).
StackArrays graded_stack(int n_uniaxial);

// Vacuum wavelength of the realistic stacks (the thickness unit).
constexpr double kWavelength = 0.55;

// A conoscopic sweep of N points: incidence angles up to 1.2 rad (beyond the
// glass-air critical angle) on a sunflower spiral, so every point has its
// own angle and its own azimuth offset.
struct SweepPoints {
    std::vector<double> angles, psi;
};
SweepPoints conoscopic_sweep(int points);

// An angle scan: incidence angles 0 to 1.2 rad at one azimuth offset, so
// neighbouring points share their azimuth terms.
SweepPoints angle_scan(int points);

// Output arrays of a two-by-two sweep.
struct JonesArrays {
    std::vector<double> jpp2, jsp2, jps2, jss2;
    std::vector<Complex> jpp, jsp, jps, jss;
    explicit JonesArrays(int points);
};

}  // namespace two_by_two
}  // namespace calvera_bench

#endif
