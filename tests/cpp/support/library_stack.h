// Stacks described layer by layer as the library takes them (optic axis by
// tilt and azimuth), shared by the suites that compare the library with the
// independent reference solver of reference_optics.h: the library's optic
// axis in the reference frame (pinned in test_reference_optics.cpp), the
// same stacks for the reference solver, the layer arrays of the C entry
// points, and the permittivities of absorbing media the suites use.
#ifndef CALVERA_TEST_LIBRARY_STACK_H
#define CALVERA_TEST_LIBRARY_STACK_H

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "calvera.h"
#include "reference_optics.h"

namespace calvera_test {

// Permittivities of absorbing media. Gold and aluminium near 633 nm: Johnson
// & Christy, Phys. Rev. B 6, 4370 (1972) (Au n = 0.176 + 3.41i); Rakic,
// Appl. Opt. 34, 4755 (1995). Silicon at 300 nm (n = 5.0 + 4.2i): Aspnes &
// Studna, Phys. Rev. B 27, 985 (1983).
inline const std::complex<double> kGold(-11.6, 1.2);
inline const std::complex<double> kAluminium(-56.0, 21.0);
inline const std::complex<double> kSilicon300(7.4, 42.0);

// A layer as the library takes it: optic axis by tilt and azimuth.
struct LibraryLayer {
    std::complex<double> eps_o, eps_e;
    double theta, phi, thickness;
};

inline LibraryLayer iso(std::complex<double> eps, double thickness = 0.0) {
    return {eps, eps, 0.0, 0.0, thickness};
}

// The library's optic axis of tilt theta and azimuth phi (offset included)
// in the reference frame.
inline std::array<double, 3> library_axis(double theta, double phi) {
    return {std::sin(theta) * std::sin(phi), -std::sin(theta) * std::cos(phi), std::cos(theta)};
}

// The reference tensor of a layer (any type with eps_o, eps_e, theta, phi)
// turned by the azimuth offset psi.
template <class L>
reference::Tensor tensor_of(const L &l, double psi) {
    return reference::uniaxial(l.eps_o, l.eps_e, library_axis(l.theta, l.phi + psi));
}

// The same stack for the reference solver: first and last layers are the
// outer media, the others films.
template <class L>
reference::Stack reference_stack(const std::vector<L> &layers, double psi) {
    reference::Stack s;
    s.incidence = tensor_of(layers.front(), psi);
    for (std::size_t j = 1; j + 1 < layers.size(); ++j)
        s.films.push_back({tensor_of(layers[j], psi), layers[j].thickness});
    s.exit = tensor_of(layers.back(), psi);
    return s;
}

inline reference::Stack reference_stack(const std::vector<LibraryLayer> &layers, double psi) {
    return reference_stack<LibraryLayer>(layers, psi);
}

// The layer arrays the C entry points take.
struct LibraryArrays {
    std::vector<Complex> eo, ee;
    std::vector<double> th, ph, d;
    explicit LibraryArrays(const std::vector<LibraryLayer> &layers) { add(layers); }
    template <class L>
    explicit LibraryArrays(const std::vector<L> &layers) {
        add(layers);
    }
    int32_t n() const { return static_cast<int32_t>(eo.size()); }

  private:
    template <class L>
    void add(const std::vector<L> &layers) {
        for (const L &l : layers) {
            eo.push_back({l.eps_o.real(), l.eps_o.imag()});
            ee.push_back({l.eps_e.real(), l.eps_e.imag()});
            th.push_back(l.theta);
            ph.push_back(l.phi);
            d.push_back(l.thickness);
        }
    }
};

}  // namespace calvera_test

#endif
