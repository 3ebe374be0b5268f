// The compiled half of the calvera Python package: thin pybind11 wrappers
// over the library's reentrant C entry points. Every wrapper checks the
// dtypes and shapes of its arrays (so that no call can read or write past
// an array), hands the arrays' own memory to the library without copies,
// and releases the GIL while the library computes. Physics, formulas and
// argument domains stay in the library and in the Python layer's shaping;
// nothing here computes a result of its own.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <complex>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "calvera.h"

namespace py = pybind11;

namespace {

using cplx = std::complex<double>;
template <typename T>
using in_array = py::array_t<T, py::array::c_style | py::array::forcecast>;
// Outputs are numpy arrays that the library writes into: never converted
// (a converted copy would receive the results), so their dtype, layout and
// writability are checked here.
using out_array = py::array;

static_assert(sizeof(cplx) == sizeof(Complex), "complex128 and Complex share a layout");

const Complex *as_complex(const in_array<cplx> &a) {
    return reinterpret_cast<const Complex *>(a.data());
}

// Elements of an array, checked against what a call needs.
void need_size(const py::array &a, py::ssize_t size, const char *name) {
    if (a.size() != size)
        throw py::value_error(std::string("'") + name + "' must have " + std::to_string(size) +
                              " elements, not " + std::to_string(a.size()));
}

template <typename T>
T *writable(out_array &a, py::ssize_t size, const char *name) {
    if (!a.dtype().is(py::dtype::of<T>()))
        throw py::type_error(std::string("'") + name + "' has the wrong dtype");
    if (!(a.flags() & py::array::c_style))
        throw py::value_error(std::string("'") + name + "' must be C-contiguous");
    need_size(a, size, name);
    if (!a.writeable()) throw py::value_error(std::string("'") + name + "' is read-only");
    return static_cast<T *>(a.mutable_data());
}

int32_t count32(py::ssize_t n, const char *name) {
    if (n < 0 || n > INT32_MAX)
        throw py::value_error(std::string("'") + name + "' must have at most 2147483647 elements");
    return static_cast<int32_t>(n);
}

// The stack's columns: n_layers values of phi, theta, thickness and
// n_sets * n_layers permittivities, layer fastest.
struct Layers {
    int32_t n_layers;
    py::ssize_t n_sets;
    const Complex *eps_o, *eps_e;
    const double *phi, *theta, *thickness;
};

Layers layers_of(const in_array<cplx> &eps_o, const in_array<cplx> &eps_e,
                 const in_array<double> &phi, const in_array<double> &theta,
                 const in_array<double> &thickness) {
    const int32_t n = count32(phi.size(), "phi");
    if (n < 1) throw py::value_error("'stack' must have at least one layer");
    need_size(theta, n, "theta");
    need_size(thickness, n, "thickness");
    if (eps_o.size() % n != 0 || eps_o.size() == 0)
        throw py::value_error("'eps_o' must hold whole sets of n_layers values");
    need_size(eps_e, eps_o.size(), "eps_e");
    return Layers{n, eps_o.size() / n, as_complex(eps_o), as_complex(eps_e), phi.data(),
                  theta.data(), thickness.data()};
}

enum Solver { FOUR_BY_FOUR = 4, TWO_BY_TWO = 2 };

// Pairs [first, first + count) of the grid of (wavelength w, point i)
// pairs g = w * n_points + i into amplitude, power and status, whose first
// elements belong to pair `first`: as few library calls as the grid's rows
// allow (the rest of a first row, whole rows, the start of a last row).
// The library gives every pair the same bits for any such split and any
// thread count.
int32_t spectral_block(int solver, const in_array<cplx> &eps_o, const in_array<cplx> &eps_e,
                       const in_array<double> &phi, const in_array<double> &theta,
                       const in_array<double> &thickness, const in_array<double> &wavelengths,
                       const in_array<double> &angles, const in_array<double> &psi,
                       int64_t first, int64_t count, out_array amplitude,
                       out_array power, out_array status, int32_t threads) {
    if (solver != FOUR_BY_FOUR && solver != TWO_BY_TWO)
        throw py::value_error("'solver' must be 4 or 2");
    const Layers L = layers_of(eps_o, eps_e, phi, theta, thickness);
    const py::ssize_t n_w = wavelengths.size(), n_p = angles.size();
    if (n_w < 1 || n_p < 1) throw py::value_error("the sweep needs a wavelength and a point");
    need_size(psi, n_p, "psi");
    if (L.n_sets != n_w)
        throw py::value_error("'eps_o' must hold one set of permittivities per wavelength");
    const int64_t pairs = static_cast<int64_t>(n_w) * n_p;
    if (first < 0 || count < 0 || count > pairs - first || count > INT32_MAX)
        throw py::value_error("the block lies outside the grid");
    const int per = solver == FOUR_BY_FOUR ? 8 : 4;
    Complex *amp = reinterpret_cast<Complex *>(writable<cplx>(amplitude, count * per, "amplitude"));
    double *pow = writable<double>(power, count * per, "power");
    int32_t *st = writable<int32_t>(status, count, "status");
    const double *lambda = wavelengths.data(), *angle = angles.data(), *offset = psi.data();
    int32_t worst = 0;
    {
        py::gil_scoped_release release;
        int64_t g = first, m = count;
        while (m > 0) {
            const int64_t w = g / n_p, i = g % n_p, rest = n_p - i;
            const int32_t rows = (i == 0 && m >= n_p) ? static_cast<int32_t>(m / n_p) : 1;
            const int32_t points =
                rows > 1 ? static_cast<int32_t>(n_p) : static_cast<int32_t>(m < rest ? m : rest);
            const int64_t column = w * L.n_layers;
            int32_t code;
            const Complex *eo = L.eps_o + column, *ee = L.eps_e + column;
            code = solver == FOUR_BY_FOUR
                       ? calvera_4x4_spectral(&L.n_layers, &rows, &points, eo, ee, L.phi,
                                              L.theta, L.thickness, lambda + w, angle + i,
                                              offset + i, amp, pow, st, &threads)
                       : calvera_2x2_spectral(&L.n_layers, &rows, &points, eo, ee, L.phi,
                                              L.theta, L.thickness, lambda + w, angle + i,
                                              offset + i, amp, pow, st, &threads);
            if (code > worst) worst = code;
            const int64_t done = static_cast<int64_t>(rows) * points;
            amp += done * per;
            pow += done * per;
            st += done;
            g += done;
            m -= done;
        }
    }
    return worst;
}

// Mueller matrices (16 per entry, column by column) of n Jones matrices.
int32_t mueller_of_jones(const in_array<cplx> &jones, int32_t normalise,
                         out_array mueller, out_array status) {
    if (jones.size() % 4 != 0) throw py::value_error("'jones' must hold 4 values per entry");
    const int32_t n = count32(jones.size() / 4, "jones");
    double *m = writable<double>(mueller, static_cast<py::ssize_t>(n) * 16, "mueller");
    int32_t *st = writable<int32_t>(status, n, "status");
    py::gil_scoped_release release;
    return calvera_mueller(&n, as_complex(jones), m, &normalise, st);
}

int32_t stokes_of_mueller(const in_array<double> &mueller, const in_array<double> &stokes_in,
                          out_array stokes_out, out_array polarisation,
                          out_array status) {
    if (mueller.size() % 16 != 0) throw py::value_error("'mueller' must hold 16 values per entry");
    const int32_t n = count32(mueller.size() / 16, "mueller");
    if (stokes_in.size() != 4 && stokes_in.size() != static_cast<py::ssize_t>(n) * 4)
        throw py::value_error("'stokes_in' must hold one Stokes vector or one per entry");
    const int32_t n_inputs = stokes_in.size() == 4 ? 1 : n;
    double *out = writable<double>(stokes_out, static_cast<py::ssize_t>(n) * 4, "stokes_out");
    double *pol = writable<double>(polarisation, static_cast<py::ssize_t>(n) * 3, "polarisation");
    int32_t *st = writable<int32_t>(status, n, "status");
    py::gil_scoped_release release;
    return calvera_stokes(&n, mueller.data(), &n_inputs, stokes_in.data(), out, pol, st);
}

int32_t stokes_of_ellipse(const in_array<double> &azimuth, const in_array<double> &ellipticity,
                          out_array stokes, out_array status) {
    const int32_t n = count32(azimuth.size(), "azimuth");
    need_size(ellipticity, n, "ellipticity");
    double *s = writable<double>(stokes, static_cast<py::ssize_t>(n) * 4, "stokes");
    int32_t *st = writable<int32_t>(status, n, "status");
    return calvera_stokes_of_ellipse(&n, azimuth.data(), ellipticity.data(), s, st);
}

int32_t generalised_ellipsometry(const in_array<cplx> &jones, int32_t convention,
                                 out_array psi, out_array delta,
                                 out_array status) {
    if (jones.size() % 4 != 0) throw py::value_error("'jones' must hold 4 values per entry");
    const int32_t n = count32(jones.size() / 4, "jones");
    double *p = writable<double>(psi, static_cast<py::ssize_t>(n) * 3, "psi");
    double *d = writable<double>(delta, static_cast<py::ssize_t>(n) * 3, "delta");
    int32_t *st = writable<int32_t>(status, n, "status");
    py::gil_scoped_release release;
    return calvera_generalised_ellipsometry(&n, as_complex(jones), &convention, p, d, st);
}

int32_t mueller_ellipsometry(const in_array<double> &mueller, int32_t convention,
                             out_array angles, out_array status) {
    if (mueller.size() % 16 != 0) throw py::value_error("'mueller' must hold 16 values per entry");
    const int32_t n = count32(mueller.size() / 16, "mueller");
    double *a = writable<double>(angles, static_cast<py::ssize_t>(n) * 3, "angles");
    int32_t *st = writable<int32_t>(status, n, "status");
    py::gil_scoped_release release;
    return calvera_mueller_ellipsometry(&n, mueller.data(), &convention, a, st);
}

// A material's terms at n wavelengths (micrometres). Returns the outcome
// pair (fault code, term) and fills eps, index and status.
py::tuple material_permittivity(const in_array<int32_t> &model, const in_array<int32_t> &role,
                                const in_array<int32_t> &offsets, const in_array<double> &params,
                                const in_array<double> &range_um,
                                const in_array<double> &wavelength_um, out_array eps,
                                out_array index, out_array status) {
    const int32_t n_terms = count32(model.size(), "model");
    need_size(role, n_terms, "role");
    need_size(offsets, static_cast<py::ssize_t>(n_terms) + 1, "offsets");
    need_size(range_um, static_cast<py::ssize_t>(n_terms) * 2, "range_um");
    const int32_t *off = offsets.data();
    for (int32_t j = 0; j <= n_terms; ++j)
        if (off[j] < 0 || off[j] > params.size() || (j > 0 && off[j] < off[j - 1]))
            throw py::value_error("'offsets' must be increasing offsets into 'params'");
    const int32_t n = count32(wavelength_um.size(), "wavelength_um");
    Complex *e = reinterpret_cast<Complex *>(writable<cplx>(eps, n, "eps"));
    Complex *ix = reinterpret_cast<Complex *>(writable<cplx>(index, n, "index"));
    int32_t *st = writable<int32_t>(status, n, "status");
    int32_t outcome[2] = {0, -1};
    calvera_material_permittivity(&n_terms, model.data(), role.data(), off, params.data(),
                                  range_um.data(), &n, wavelength_um.data(), e, ix, st, outcome);
    return py::make_tuple(outcome[0], outcome[1]);
}

// The averaging rules of a Mueller-level sweep (all "none" for a plain
// sweep of a stack with incoherent layers).
struct AverageRules {
    double aperture = 0;
    int32_t radial = 1, azimuth = 1, line_shape = 0;
    double bandwidth = 0;
    int32_t spectral = 1, thickness_layer = -1;
    double thickness_sd = 0;
    int32_t thickness = 1;
};

// Points [first, first + count) of a Mueller-level sweep at one wavelength:
// 32 Mueller entries (reflection, transmission, column by column), 32
// normalised ones and 4 powers per point. eps_o_nodes/eps_e_nodes hold
// n_eps_sets sets of permittivities, one per spectral node (0: none).
int32_t mueller_average_block(const in_array<cplx> &eps_o, const in_array<cplx> &eps_e,
                              const in_array<double> &phi, const in_array<double> &theta,
                              const in_array<double> &thickness, const in_array<int32_t> &coherent,
                              double wavelength, const in_array<double> &angles,
                              const in_array<double> &psi, const AverageRules &rules,
                              int32_t n_eps_sets, const in_array<cplx> &eps_o_nodes,
                              const in_array<cplx> &eps_e_nodes, int64_t first, int64_t count,
                              out_array mueller, out_array normalised, out_array power,
                              out_array status, int32_t threads) {
    const Layers L = layers_of(eps_o, eps_e, phi, theta, thickness);
    if (L.n_sets != 1) throw py::value_error("'eps_o' must hold one set of permittivities");
    need_size(coherent, L.n_layers, "coherent");
    const py::ssize_t n_p = angles.size();
    need_size(psi, n_p, "psi");
    if (first < 0 || count < 0 || count > n_p - first || count > INT32_MAX)
        throw py::value_error("the block lies outside the sweep");
    if (n_eps_sets < 0) throw py::value_error("'n_eps_sets' must not be negative");
    const py::ssize_t node_values = n_eps_sets > 0 ? static_cast<py::ssize_t>(n_eps_sets) * L.n_layers : 1;
    need_size(eps_o_nodes, node_values, "eps_o_nodes");
    need_size(eps_e_nodes, node_values, "eps_e_nodes");
    double *m = writable<double>(mueller, count * 32, "mueller");
    double *mn = writable<double>(normalised, count * 32, "normalised");
    double *pw = writable<double>(power, count * 4, "power");
    int32_t *st = writable<int32_t>(status, count, "status");
    const int32_t n = static_cast<int32_t>(count);
    py::gil_scoped_release release;
    return calvera_mueller_average(
        &L.n_layers, &n, L.eps_o, L.eps_e, L.phi, L.theta, L.thickness, coherent.data(),
        &wavelength, angles.data() + first, psi.data() + first, &rules.aperture, &rules.radial,
        &rules.azimuth, &rules.line_shape, &rules.bandwidth, &rules.spectral, &n_eps_sets,
        as_complex(eps_o_nodes), as_complex(eps_e_nodes), &rules.thickness_layer,
        &rules.thickness_sd, &rules.thickness, m, mn, pw, st, &threads);
}

py::tuple spectral_nodes(int32_t line_shape, int32_t n_nodes, double wavelength,
                         double bandwidth) {
    if (n_nodes < 1 || n_nodes > 256) throw py::value_error("'n_nodes' must be 1 to 256");
    py::array_t<double> nodes(n_nodes), weights(n_nodes);
    const int32_t code = calvera_spectral_nodes(&line_shape, &n_nodes, &wavelength, &bandwidth,
                                                nodes.mutable_data(), weights.mutable_data());
    return py::make_tuple(code, nodes, weights);
}

int32_t field_profile(const in_array<cplx> &eps_o, const in_array<cplx> &eps_e,
                      const in_array<double> &phi, const in_array<double> &theta,
                      const in_array<double> &thickness, double wavelength, double angle,
                      double psi, const in_array<cplx> &polarisation, const in_array<double> &z,
                      out_array field, out_array intensity) {
    const Layers L = layers_of(eps_o, eps_e, phi, theta, thickness);
    if (L.n_sets != 1) throw py::value_error("'eps_o' must hold one set of permittivities");
    need_size(polarisation, 2, "polarisation");
    const int32_t n = count32(z.size(), "z");
    Complex *f = reinterpret_cast<Complex *>(writable<cplx>(field, static_cast<py::ssize_t>(n) * 3, "field"));
    double *e2 = writable<double>(intensity, n, "intensity");
    int32_t status = 0;
    py::gil_scoped_release release;
    calvera_4x4_field_profile(&L.n_layers, L.eps_o, L.eps_e, L.phi, L.theta, L.thickness,
                              &wavelength, &angle, &psi, as_complex(polarisation), &n, z.data(),
                              f, e2, &status);
    return status;
}

int32_t absorption_block(const in_array<cplx> &eps_o, const in_array<cplx> &eps_e,
                         const in_array<double> &phi, const in_array<double> &theta,
                         const in_array<double> &thickness, double wavelength,
                         const in_array<double> &angles, const in_array<double> &psi,
                         const in_array<cplx> &polarisation, int64_t first, int64_t count,
                         out_array absorbed, out_array reflected, out_array transmitted,
                         out_array status, int32_t threads) {
    const Layers L = layers_of(eps_o, eps_e, phi, theta, thickness);
    if (L.n_sets != 1) throw py::value_error("'eps_o' must hold one set of permittivities");
    if (L.n_layers < 3) throw py::value_error("'stack' needs a film between its half-spaces");
    need_size(polarisation, 2, "polarisation");
    const py::ssize_t n_p = angles.size();
    need_size(psi, n_p, "psi");
    if (first < 0 || count < 0 || count > n_p - first || count > INT32_MAX)
        throw py::value_error("the block lies outside the sweep");
    double *a = writable<double>(absorbed, count * (L.n_layers - 2), "absorbed");
    double *r = writable<double>(reflected, count, "reflected");
    double *t = writable<double>(transmitted, count, "transmitted");
    int32_t *st = writable<int32_t>(status, count, "status");
    const int32_t n = static_cast<int32_t>(count);
    py::gil_scoped_release release;
    return calvera_4x4_absorption(&L.n_layers, &n, L.eps_o, L.eps_e, L.phi, L.theta,
                                  L.thickness, &wavelength, angles.data() + first,
                                  psi.data() + first, as_complex(polarisation), a, r, t, st,
                                  &threads);
}

// Elementwise quotients a / b by the C runtime's complex division (C99
// Annex G, the algorithm R's complex arithmetic uses too), so that ratios of
// amplitudes shown next to the library's outputs have the same bits in every
// host language. numpy's own complex division rounds differently.
py::array_t<cplx> complex_divide(const in_array<cplx> &a, const in_array<cplx> &b) {
    need_size(b, a.size(), "b");
    py::array_t<cplx> out(a.size());
    const cplx *x = a.data(), *y = b.data();
    cplx *z = out.mutable_data();
    for (py::ssize_t i = 0; i < a.size(); ++i) z[i] = x[i] / y[i];
    return out;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "Compiled entry points of calvera (thin wrappers over the C library).";
    m.def("spectral_block", &spectral_block, py::arg("solver"), py::arg("eps_o"),
          py::arg("eps_e"), py::arg("phi"), py::arg("theta"), py::arg("thickness"),
          py::arg("wavelengths"), py::arg("angles"), py::arg("psi"), py::arg("first"),
          py::arg("count"), py::arg("amplitude"), py::arg("power"), py::arg("status"),
          py::arg("threads"));
    m.def("mueller_of_jones", &mueller_of_jones);
    m.def("stokes_of_mueller", &stokes_of_mueller);
    m.def("stokes_of_ellipse", &stokes_of_ellipse);
    m.def("generalised_ellipsometry", &generalised_ellipsometry);
    m.def("mueller_ellipsometry", &mueller_ellipsometry);
    m.def("material_permittivity", &material_permittivity);
    py::class_<AverageRules>(m, "AverageRules")
        .def(py::init<>())
        .def_readwrite("aperture", &AverageRules::aperture)
        .def_readwrite("radial", &AverageRules::radial)
        .def_readwrite("azimuth", &AverageRules::azimuth)
        .def_readwrite("line_shape", &AverageRules::line_shape)
        .def_readwrite("bandwidth", &AverageRules::bandwidth)
        .def_readwrite("spectral", &AverageRules::spectral)
        .def_readwrite("thickness_layer", &AverageRules::thickness_layer)
        .def_readwrite("thickness_sd", &AverageRules::thickness_sd)
        .def_readwrite("thickness", &AverageRules::thickness);
    m.def("mueller_average_block", &mueller_average_block);
    m.def("spectral_nodes", &spectral_nodes);
    m.def("field_profile", &field_profile);
    m.def("absorption_block", &absorption_block);
    m.def("complex_divide", &complex_divide);
}
