// The realistic stack of the four-by-four benchmarks: glass | n uniaxial
// films | air at 632.8 nm (lengths in micrometres). Films 40 to 120 nm thick,
// eps_o about 2.3 and eps_e about 2.7 with absorption of order 1e-3, optic
// axes tilted 0.3 to 1.2 rad from the normal and turning by 0.37 rad in
// azimuth from one film to the next.
#ifndef CALVERA_BENCH_FOUR_BY_FOUR_STACK_H
#define CALVERA_BENCH_FOUR_BY_FOUR_STACK_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "calvera.h"

namespace calvera_bench {
namespace four_by_four {

inline const double kWavelength = 0.6328;

struct Stack {
    std::vector<Complex> eps_o, eps_e;
    std::vector<double> phi, theta, thickness;
    int32_t n() const { return static_cast<int32_t>(eps_o.size()); }
};

// glass | films | air; n_films films, deterministic.
inline Stack realistic_stack(int32_t n_films) {
    Stack s;
    auto add = [&](Complex eo, Complex ee, double th, double ph, double d) {
        s.eps_o.push_back(eo);
        s.eps_e.push_back(ee);
        s.theta.push_back(th);
        s.phi.push_back(ph);
        s.thickness.push_back(d);
    };
    add({2.25, 0.0}, {2.25, 0.0}, 0.0, 0.0, 0.0);
    for (int32_t j = 0; j < n_films; ++j) {
        const double u = std::fmod(0.6180339887 * (j + 1), 1.0);  // quasi-random in [0, 1)
        add({2.3 + 0.1 * u, 1e-3 * (1.0 + u)}, {2.7 - 0.1 * u, 2e-3 * (1.0 + u)}, 0.3 + 0.9 * u,
            0.37 * j, 0.04 + 0.08 * u);
    }
    add({1.0, 0.0}, {1.0, 0.0}, 0.0, 0.0, 0.0);
    return s;
}

}  // namespace four_by_four
}  // namespace calvera_bench

#endif
