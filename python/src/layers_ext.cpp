// pybind11 wrappers of the sublayer cuts of graded films and cells
// (calvera/layers.h). Registered into calvera._core by register_layers().
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <complex>
#include <cstdint>
#include <string>

#include "calvera.h"

namespace py = pybind11;

namespace {

using cplx = std::complex<double>;
template <typename T>
using in_array = py::array_t<T, py::array::c_style | py::array::forcecast>;

int32_t count_of(py::ssize_t n, const char *name) {
    if (n < 0 || n > INT32_MAX)
        throw py::value_error(std::string("'") + name + "' must have at most 2147483647 elements");
    return static_cast<int32_t>(n);
}

void need(const py::array &a, py::ssize_t size, const char *name) {
    if (a.size() != size)
        throw py::value_error(std::string("'") + name + "' must have " + std::to_string(size) +
                              " elements, not " + std::to_string(a.size()));
}

const calvera_complex *library(const in_array<cplx> &a) {
    return reinterpret_cast<const calvera_complex *>(a.data());
}

// (status, depth fractions, thicknesses) of the midpoint cut into n.
py::tuple sublayer_midpoints(int32_t n, double thickness) {
    const py::ssize_t size = n > 0 ? n : 0;
    py::array_t<double> depth(size), h(size);
    const int32_t status =
        calvera_sublayer_midpoints(n, thickness, depth.mutable_data(), h.mutable_data());
    return py::make_tuple(status, depth, h);
}

// (status, theta, phi, thicknesses) of the linear director cut into n.
py::tuple director_linear(int32_t n, double theta_0, double theta_d, double phi_0, double phi_d,
                          double thickness) {
    const py::ssize_t size = n > 0 ? n : 0;
    py::array_t<double> theta(size), phi(size), h(size);
    const int32_t status =
        calvera_director_linear(n, theta_0, theta_d, phi_0, phi_d, thickness, theta.mutable_data(),
                                phi.mutable_data(), h.mutable_data());
    return py::make_tuple(status, theta, phi, h);
}

// (status, count, error estimate) for the profile sampled at the middles of
// theta.size() slices; eps_o and eps_e hold the samples per wavelength,
// sample fastest.
py::tuple profile_sublayers(const in_array<cplx> &eps_o, const in_array<cplx> &eps_e,
                            const in_array<double> &theta, const in_array<double> &phi,
                            double thickness, const in_array<double> &wavelengths,
                            const in_array<double> &angles, double tolerance, int32_t threads) {
    const int32_t m = count_of(theta.size(), "theta");
    need(phi, m, "phi");
    const int32_t n_w = count_of(wavelengths.size(), "wavelengths");
    const int32_t n_p = count_of(angles.size(), "angles");
    need(eps_o, static_cast<py::ssize_t>(m) * n_w, "eps_o");
    need(eps_e, static_cast<py::ssize_t>(m) * n_w, "eps_e");
    int32_t count = 0;
    double error = 0;
    int32_t status;
    {
        py::gil_scoped_release release;
        status = calvera_profile_sublayers(m, n_w, library(eps_o), library(eps_e), theta.data(),
                                           phi.data(), thickness, wavelengths.data(), n_p,
                                           angles.data(), tolerance, &count, &error, threads);
    }
    return py::make_tuple(status, count, error);
}

}  // namespace

void register_layers(py::module_ &m) {
    m.def("sublayer_midpoints", &sublayer_midpoints);
    m.def("director_linear", &director_linear);
    m.def("profile_sublayers", &profile_sublayers);
}
