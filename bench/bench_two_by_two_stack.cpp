// The realistic stack and sweep of the two-by-two benchmarks.
#include "bench_two_by_two_stack.h"

#include <cmath>

namespace calvera_bench {
namespace two_by_two {

namespace {
// Fills parallel arrays, one entry per layer or direction, so an index means the same layer or
// direction in each. The graded stack starts from the realistic one and shifts its permittivities.
// No random numbers enter, so equal sizes give equal inputs.
const double kPi = 3.14159265358979323846;
}

StackArrays realistic_stack(int n_uniaxial) {
    StackArrays s;
    auto add = [&s](double d, double theta, double phi, Complex eo, Complex ee) {
        s.thickness.push_back(d);
        s.theta.push_back(theta);
        s.phi.push_back(phi);
        s.eps_o.push_back(eo);
        s.eps_e.push_back(ee);
    };
    add(0.0, 0.0, 0.0, Complex{2.25, 0.0}, Complex{2.25, 0.0});  // glass
    const double film = 5.0 * kWavelength;
    for (int j = 0; j < n_uniaxial; ++j) {
        const double t = (j + 0.5) / n_uniaxial;  // depth in the film, 0..1
        const double theta = 0.35 + 0.9 * std::sin(kPi * t);
        const double phi = 0.2 + 1.6 * t;
        add(film / n_uniaxial, theta, phi, Complex{2.31, 0.0015}, Complex{2.89, 0.0030});
    }
    add(0.0, 0.0, 0.0, Complex{1.0, 0.0}, Complex{1.0, 0.0});  // air
    return s;
}

StackArrays graded_stack(int n_uniaxial) {
    StackArrays s = realistic_stack(n_uniaxial);
    // Skips glass at 0 and air at n_uniaxial + 1; j - 0.5 restores the midpoint depth, 0.25 and
    // 0.75 for two layers.
    for (int j = 1; j <= n_uniaxial; ++j) {
        const double t = (j - 0.5) / n_uniaxial;
        s.eps_o[j].re += 0.06 * t;
        s.eps_e[j].re -= 0.04 * t;
    }
    return s;
}

SweepPoints angle_scan(int points) {
    SweepPoints p;
    for (int k = 0; k < points; ++k) {
        // One point would divide 0 by 0, so it gets 0.5 rad.
        p.angles.push_back(points > 1 ? 1.2 * k / (points - 1) : 0.5);
        p.psi.push_back(0.3);
    }
    return p;
}

SweepPoints conoscopic_sweep(int points) {
    SweepPoints p;
    const double golden_angle = kPi * (3.0 - std::sqrt(5.0));
    for (int k = 0; k < points; ++k) {
        // The square root spreads points evenly over a disc of radius 1.2; the half step keeps k =
        // 0 off its centre.
        p.angles.push_back(1.2 * std::sqrt((k + 0.5) / points));
        // Wraps into [-pi, pi]: k = 2 gives 4.80 - 6.28 = -1.48.
        p.psi.push_back(std::remainder(golden_angle * k, 2.0 * kPi));
    }
    return p;
}

// Sized up front because the sweep writes through raw pointers.
JonesArrays::JonesArrays(int points)
    : jpp2(points),
      jsp2(points),
      jps2(points),
      jss2(points),
      jpp(points),
      jsp(points),
      jps(points),
      jss(points) {}

}  // namespace two_by_two
}  // namespace calvera_bench
