// The compiled half of the calvera Python package: thin pybind11 wrappers
// over the library's public C API (include/calvera/*.h). Every wrapper
// checks the dtypes and shapes of its arrays, so that no call can read or
// write past an array; it then shapes them into the library's structs,
// hands the arrays' own memory to the library without copies, and releases
// the GIL while the library computes. The library checks the values (the
// stack, the counts, the domains) and reports them through its status
// codes; nothing here computes a result of its own.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <complex>
#include <memory>
#include <new>
#include <cstdint>
#include <string>
#include <vector>

#define CALVERA_NO_LEGACY
#include "calvera.h"
#include "calvera/material_files.h"

namespace py = pybind11;

namespace {

using cplx = std::complex<double>;
// forcecast lets numpy convert inputs by unsafe casts too, so a list or a float32 array becomes a
// new contiguous array of T, while an array that already has the dtype and layout is used in
// place. A float given where int32_t is wanted loses its fraction: 1.7 arrives as 1.
template <typename T>
using in_array = py::array_t<T, py::array::c_style | py::array::forcecast>;
// Outputs are numpy arrays that the library writes into: never converted
// (a converted copy would receive the results), so their dtype, layout and
// writability are checked here. None stands for an output not asked for.
using out_array = py::object;

// The reinterpret_casts between the two complex types rest on this. The C++ standard lays
// std::complex<double> out as two doubles, real part first, and the assertion stops the build if
// the library's struct differs in size.
static_assert(sizeof(cplx) == sizeof(calvera_complex), "complex128 and calvera_complex agree");

// The pointer leads into the array's own buffer and holds no reference to it, so the array must
// outlive every use of the pointer.
const calvera_complex *as_complex(const in_array<cplx> &a) {
    return reinterpret_cast<const calvera_complex *>(a.data());
}

// Compares the total number of elements and ignores the shape: for a size of 8, arrays of shape
// (8,), (2, 4) and (4, 2) all pass. The order of the values within the buffer is therefore the
// caller's business.
void need_size(const py::array &a, py::ssize_t size, const char *name) {
    if (a.size() != size)
        throw py::value_error(std::string("'") + name + "' must have " + std::to_string(size) +
                              " elements, not " + std::to_string(a.size()));
}

// The memory of an output array of `size` elements of T, or NULL for None.
template <typename T>
T *writable(const out_array &object, py::ssize_t size, const char *name, bool optional = false) {
    // A null pointer is how the wrappers tell the library that an output is not wanted. Only
    // callers that pass optional = true can get one; otherwise None raises a TypeError that names
    // the argument.
    if (object.is_none()) {
        if (optional) return nullptr;
        throw py::type_error(std::string("'") + name + "' must be an array, not None");
    }
    // This test has to come before the borrow below, because reinterpret_borrow checks no type and
    // would treat any object as an array.
    if (!py::isinstance<py::array>(object))
        throw py::type_error(std::string("'") + name + "' must be a numpy array");
    py::array a = py::reinterpret_borrow<py::array>(object);
    // Compares the identity of the dtype objects, not their equivalence. It accepts numpy's
    // built-in dtype for T and refuses, for example, a float64 of the other byte order, whose
    // bytes the library would misread.
    if (!a.dtype().is(py::dtype::of<T>()))
        throw py::type_error(std::string("'") + name + "' has the wrong dtype");
    // The library writes elements one after another from a bare pointer and knows no strides, so a
    // sliced or transposed view would have its gaps overwritten.
    if (!(a.flags() & py::array::c_style))
        throw py::value_error(std::string("'") + name + "' must be C-contiguous");
    need_size(a, size, name);
    // mutable_data() would also refuse a read-only array, but with an error that does not name the
    // argument.
    if (!a.writeable()) throw py::value_error(std::string("'") + name + "' is read-only");
    // The local reference `a` ends here. The memory stays valid because the caller's out_array
    // argument still refers to the same numpy array for the length of the call.
    return static_cast<T *>(a.mutable_data());
}

// Narrows a numpy size to the 32-bit counts used in the library's calls. Without the range test a
// larger size would wrap round and the library would see a wrong, perhaps negative, count.
int32_t count32(py::ssize_t n, const char *name) {
    if (n < 0 || n > INT32_MAX)
        throw py::value_error(std::string("'") + name + "' must have at most 2147483647 elements");
    return static_cast<int32_t>(n);
}

// A stack's arrays from Python: eps_o and eps_e hold n_sets sets of
// n_layers values (layer fastest), theta, phi and thickness n_layers values,
// coherent None or n_layers flags.
struct StackArrays {
    // These hold references to the numpy arrays, converted where needed when the Python object was
    // made. One StackArrays can so serve many calls without further conversion, and it must
    // outlive each Stack built from it.
    in_array<cplx> eps_o, eps_e;
    in_array<double> theta, phi, thickness;
    // Kept as a plain object because None has a meaning of its own; make_stack converts it to
    // int32 flags at each call.
    py::object coherent;
};

// The struct handed to the library together with the one array it may own. The other pointers in
// `s` lead into the StackArrays it was built from. Returning a Stack by value is harmless to
// `s.coherent`, since that points at the numpy buffer and not at the `flags` member.
struct Stack {
    calvera_stack s;
    in_array<int32_t> flags;  // keeps the converted flags alive
};

// Takes the number of layers from `phi`, measures the other arrays against it and only then fills
// in the pointers, so each pointer in the result has as many elements behind it as n_layers and
// n_sets promise. It needs the GIL, as it can convert the flags and throw Python errors.
Stack make_stack(const StackArrays &a) {
    const int32_t n = count32(a.phi.size(), "phi");
    // Must precede the test of eps_o, which takes a remainder by n and would divide by zero for an
    // empty stack.
    if (n < 1) throw py::value_error("'stack' must have at least one layer");
    need_size(a.theta, n, "theta");
    need_size(a.thickness, n, "thickness");
    // The number of sets is not given but follows from the size: with 5 layers, 15 values make 3
    // sets, while 16 values are refused because 16 % 5 is 1. An empty array is refused separately,
    // since 0 % n is 0 and would give no set at all.
    if (a.eps_o.size() == 0 || a.eps_o.size() % n != 0)
        throw py::value_error("'eps_o' must hold whole sets of n_layers values");
    need_size(a.eps_e, a.eps_o.size(), "eps_e");
    Stack st;
    st.s.n_layers = n;
    st.s.n_sets = count32(a.eps_o.size() / n, "eps_o");
    st.s.eps_o = as_complex(a.eps_o);
    st.s.eps_e = as_complex(a.eps_e);
    st.s.theta = a.theta.data();
    st.s.phi = a.phi.data();
    st.s.thickness = a.thickness.data();
    // Null stands for flags not given, and is replaced below only when `coherent` is not None.
    st.s.coherent = nullptr;
    if (!a.coherent.is_none()) {
        // The converted array is stored in st.flags and not in a local, so that it still exists
        // when the library reads it. ensure() gives an empty handle on failure and clears numpy's
        // error, hence the test and the TypeError on the next line.
        st.flags = in_array<int32_t>::ensure(a.coherent);
        if (!st.flags) throw py::type_error("'coherent' must be an array of flags");
        need_size(st.flags, n, "coherent");
        st.s.coherent = st.flags.data();
    }
    return st;
}

// The library's judgement of a stack: (status, layer from 0 or -1,
// argument, rule), the first rule the stack breaks.
py::tuple stack_check(const StackArrays &arrays, int32_t n_sets, int32_t incoherent) {
    // n_sets is the count the caller intends to use and goes to the library next to the count that
    // make_stack derived from the array sizes. Arrays whose sizes do not fit raise an exception
    // here, before any status can be returned.
    Stack st = make_stack(arrays);
    int32_t layer = -1;
    // Both start at a real string because they are copied into std::string below even if the call
    // sets neither, and building a std::string from null is undefined.
    const char *argument = "", *rule = "";
    const int32_t status = calvera_stack_check(&st.s, n_sets, incoherent, &layer, &argument, &rule);
    return py::make_tuple(status, layer, std::string(argument), std::string(rule));
}

// Checks a half-open block [first, first + count) against the total. An empty block passes, even
// at first == total. The limit on count lets callers narrow it to int32_t and multiply it by 32 in
// 64 bits without overflow.
void check_block(int64_t first, int64_t count, int64_t total) {
    // Written as a subtraction because first + count could overflow for large arguments. With a
    // total of 10, first = 8 and count = 3 fail as 3 > 2, while count = 2 passes.
    if (first < 0 || count < 0 || count > total - first || count > INT32_MAX)
        throw py::value_error("the block lies outside the grid");
}

// These values are part of the Python interface: grid_block receives them as a plain int.
enum Grid { FOUR_BY_FOUR = 4, TWO_BY_TWO = 2, INCOHERENT = 0 };

// Entries [first, first + count) of the grid of (wavelength w, point i)
// entries k = w * n_points + i into the outputs, whose first elements
// belong to entry `first`: as few library calls as the grid's rows allow
// (the rest of a first row, whole rows, the start of a last row). The
// library gives every entry the same bits for any such split and any
// thread count. Outputs per entry: kind 4, r t R T (4 each); kind 2, t T;
// kind 0 (incoherent layers), mueller (32) and power (4).
int32_t grid_block(int kind, const StackArrays &arrays, const in_array<double> &wavelengths,
                   const in_array<double> &angles, const in_array<double> &azimuths, int64_t first,
                   int64_t count, const out_array &out_a, const out_array &out_b,
                   const out_array &out_c, const out_array &out_d, const out_array &status,
                   int32_t threads) {
    // Must reject unknown kinds up front, because the branches below treat everything that is
    // neither 4 nor 2 as the incoherent case.
    if (kind != FOUR_BY_FOUR && kind != TWO_BY_TWO && kind != INCOHERENT)
        throw py::value_error("'kind' must be 4, 2 or 0");
    Stack st = make_stack(arrays);
    const py::ssize_t n_w = wavelengths.size(), n_p = angles.size();
    // The loop divides by n_p to find its row, so an empty list of points must not get that far.
    if (n_w < 1 || n_p < 1) throw py::value_error("the grid needs a wavelength and a point");
    need_size(azimuths, n_p, "azimuths");
    // With several sets the loop moves the permittivity pointers forward by the wavelength index,
    // so there must be one set for each wavelength or the last rows would read beyond eps_o and
    // eps_e.
    if (st.s.n_sets != 1 && st.s.n_sets != n_w)
        throw py::value_error("'eps_o' must hold one set of permittivities or one per wavelength");
    check_block(first, count, static_cast<int64_t>(n_w) * n_p);
    calvera_complex *r = nullptr, *t = nullptr;
    double *R = nullptr, *T = nullptr, *mueller = nullptr, *power = nullptr;
    // The meaning of out_a to out_d depends on the kind. For kinds 2 and 0 only out_a and out_b
    // are looked at; out_c and out_d are neither checked nor written. The sizes are those of the
    // block, count entries, not of the whole grid.
    if (kind == FOUR_BY_FOUR) {
        r = reinterpret_cast<calvera_complex *>(writable<cplx>(out_a, count * 4, "r", true));
        t = reinterpret_cast<calvera_complex *>(writable<cplx>(out_b, count * 4, "t", true));
        R = writable<double>(out_c, count * 4, "R", true);
        T = writable<double>(out_d, count * 4, "T", true);
    } else if (kind == TWO_BY_TWO) {
        t = reinterpret_cast<calvera_complex *>(writable<cplx>(out_a, count * 4, "t", true));
        T = writable<double>(out_b, count * 4, "T", true);
    } else {
        mueller = writable<double>(out_a, count * 32, "mueller", true);
        power = writable<double>(out_b, count * 4, "power", true);
    }
    // Unlike the result arrays, status is required: the loop moves `code` forward without testing
    // it for null.
    int32_t *code = writable<int32_t>(status, count, "status");
    // The loop works on these bare pointers and on st.s alone. It touches no Python object, which
    // is what allows it to run without the GIL.
    const double *lambda = wavelengths.data(), *angle = angles.data(), *azimuth = azimuths.data();
    const int32_t n_layers = st.s.n_layers;
    const bool per_wavelength = st.s.n_sets != 1;
    int32_t worst = 0;
    // Declared after `st` on purpose of lifetime: locals are destroyed in reverse order, so the
    // GIL is taken back before st.flags drops its reference. Every check that throws a Python
    // error has to stay above this line.
    py::gil_scoped_release release;
    // k is the position in the whole grid and m the number of entries left. With count = 0 the
    // loop does not run and 0 is returned.
    int64_t k = first, m = count;
    while (m > 0) {
        // For example, with n_p = 5, first = 3 and count = 14 there are three calls: k = 3 gives
        // row 0 from point 3 with 2 points; k = 5 gives rows 1 and 2 whole, 10 entries; k = 15
        // gives row 3 with the last 2 points.
        const int64_t w = k / n_p, i = k % n_p, rest = n_p - i;
        // Several rows go into one call only from the start of a row, since a call covers a full
        // rectangle of wavelengths and points. In all other cases a single row is used, and
        // `points` stops at the end of the row or of the block, whichever comes first.
        const int32_t rows = (i == 0 && m >= n_p) ? static_cast<int32_t>(m / n_p) : 1;
        // Neither cast can lose bits: rows > 1 implies n_p <= m, the other branch takes the
        // smaller of m and rest, and check_block has limited m to INT32_MAX.
        const int32_t points =
            rows > 1 ? static_cast<int32_t>(n_p) : static_cast<int32_t>(m < rest ? m : rest);
        // A fresh copy for each call, because the offsets below are counted from the first
        // wavelength. Changing st.s itself would add them up from one call to the next.
        calvera_stack part = st.s;
        // The part then holds just the sets of its own rows. For 5 layers and a call starting at w
        // = 3, the pointers move on by 15 values and n_sets becomes `rows`. A single shared set
        // stays as it is for every call.
        if (per_wavelength) {
            part.n_sets = rows;
            part.eps_o = st.s.eps_o + w * n_layers;
            part.eps_e = st.s.eps_e + w * n_layers;
        }
        int32_t c;
        if (kind == FOUR_BY_FOUR)
            c = calvera_solve_4x4(&part, rows, lambda + w, points, angle + i, azimuth + i, r, t, R,
                                  T, code, threads);
        else if (kind == TWO_BY_TWO)
            c = calvera_solve_2x2(&part, rows, lambda + w, points, angle + i, azimuth + i, t, T,
                                  code, threads);
        else
            c = calvera_solve_incoherent(&part, rows, lambda + w, points, angle + i, azimuth + i,
                                         mueller, nullptr, power, code, threads);
        // Keeps the numerically highest code of all calls, so the returned value depends on the
        // library's codes being ordered by severity.
        if (c > worst) worst = c;
        // The output pointers move by the entries just written times the values per entry, so the
        // next call continues directly behind them. The null tests keep outputs that were not
        // asked for at null; adding an offset would turn them into pointers that look valid.
        const int64_t done = static_cast<int64_t>(rows) * points;
        if (r) r += done * 4;
        if (t) t += done * 4;
        if (R) R += done * 4;
        if (T) T += done * 4;
        if (mueller) mueller += done * 32;
        if (power) power += done * 4;
        code += done;
        k += done;
        m -= done;
        // Codes from CALVERA_BAD_STACK upwards end the loop early. The entries of later calls,
        // their status included, then keep whatever the arrays held before, so a caller must look
        // at the returned code before reading them.
        if (worst >= CALVERA_BAD_STACK) break;
    }
    return worst;
}

// Points [first, first + count) of an averaged Mueller sweep at one
// wavelength: 32 Mueller entries (reflection, transmission, column by
// column) and 4 powers per point.
int32_t average_block(const StackArrays &arrays, const calvera_average &average, double wavelength,
                      const in_array<double> &angles, const in_array<double> &azimuths,
                      int64_t first, int64_t count, const out_array &mueller,
                      const out_array &power, const out_array &status, int32_t threads) {
    // Works like grid_block for a single wavelength: a block always lies within one row, so one
    // library call is enough. The outputs start at entry `first`, while the angles and azimuths
    // are given for the whole sweep.
    Stack st = make_stack(arrays);
    const py::ssize_t n_p = angles.size();
    need_size(azimuths, n_p, "azimuths");
    check_block(first, count, n_p);
    double *m = writable<double>(mueller, count * 32, "mueller", true);
    double *p = writable<double>(power, count * 4, "power", true);
    int32_t *code = writable<int32_t>(status, count, "status");
    // All pointers into outputs are ready by now. The release is declared after `st`, so the GIL
    // is back before the references in `st` are dropped.
    py::gil_scoped_release release;
    // check_block has made sure that count fits an int32_t and that both input arrays reach first
    // + count elements, which the narrowing and the offsets here rely on.
    return calvera_average_mueller(&st.s, &average, wavelength, static_cast<int32_t>(count),
                                   angles.data() + first, azimuths.data() + first, m, nullptr, p,
                                   code, threads);
}

py::tuple line_shape_nodes(int32_t line_shape, int32_t n_nodes, double wavelength,
                           double bandwidth) {
    // The count sets the size of the two arrays allocated next, so it is limited before the
    // library gets to judge anything.
    if (n_nodes < 1 || n_nodes > 256) throw py::value_error("'n_nodes' must be 1 to 256");
    py::array_t<double> nodes(n_nodes), weights(n_nodes);
    const int32_t code = calvera_line_shape_nodes(line_shape, n_nodes, wavelength, bandwidth,
                                                  nodes.mutable_data(), weights.mutable_data());
    // The arrays are returned whatever the code is, and numpy does not clear new memory, so their
    // values mean something only after the code has been looked at.
    return py::make_tuple(code, nodes, weights);
}

int32_t field_profile(const StackArrays &arrays, double wavelength, double angle, double azimuth,
                      const in_array<cplx> &polarisation, const in_array<double> &z,
                      const out_array &field, const out_array &intensity) {
    // Both outputs are required here, in contrast to the block functions: three complex values and
    // one real value for each element of z.
    Stack st = make_stack(arrays);
    need_size(polarisation, 2, "polarisation");
    const int32_t n = count32(z.size(), "z");
    // The count is widened before it is multiplied by 3, as the product of two 32-bit values could
    // overflow for long z arrays.
    auto *f = reinterpret_cast<calvera_complex *>(
        writable<cplx>(field, static_cast<py::ssize_t>(n) * 3, "field"));
    double *e2 = writable<double>(intensity, n, "intensity");
    py::gil_scoped_release release;
    return calvera_field_profile(&st.s, wavelength, angle, azimuth, as_complex(polarisation), n,
                                 z.data(), f, e2);
}

int32_t absorption_block(const StackArrays &arrays, double wavelength,
                         const in_array<double> &angles, const in_array<double> &azimuths,
                         const in_array<cplx> &polarisation, int64_t first, int64_t count,
                         const out_array &absorbed, const out_array &reflected,
                         const out_array &transmitted, const out_array &status, int32_t threads) {
    Stack st = make_stack(arrays);
    need_size(polarisation, 2, "polarisation");
    const py::ssize_t n_p = angles.size();
    need_size(azimuths, n_p, "azimuths");
    check_block(first, count, n_p);
    // The first and last layers are not counted as films. A stack of 5 layers has 3 films, so a
    // block of 10 points needs 30 elements in `absorbed`; with 2 layers or fewer the array must be
    // empty, or None.
    const int64_t films = st.s.n_layers > 2 ? st.s.n_layers - 2 : 0;
    double *a = writable<double>(absorbed, count * films, "absorbed", true);
    double *r = writable<double>(reflected, count, "reflected", true);
    double *t = writable<double>(transmitted, count, "transmitted", true);
    int32_t *code = writable<int32_t>(status, count, "status");
    py::gil_scoped_release release;
    // `count` and `first` have passed check_block, so the narrowing keeps its value and the offset
    // pointers stay within the angles and azimuths.
    return calvera_absorption(&st.s, wavelength, static_cast<int32_t>(count), angles.data() + first,
                              azimuths.data() + first, as_complex(polarisation), a, r, t, code,
                              threads);
}

// A material's terms at n wavelengths (micrometres): fills eps, index and
// status; returns (status of the call, term at fault or -1).
py::tuple material_evaluate(const in_array<int32_t> &model, const in_array<int32_t> &role,
                            const in_array<int32_t> &offsets, const in_array<double> &params,
                            const in_array<double> &range_um,
                            const in_array<double> &wavelengths_um, const out_array &eps,
                            const out_array &index, const out_array &status) {
    // The number of terms comes from `model`, and the other arrays are measured against it. The
    // offsets need one element more than there are terms, because term j spans offsets[j] to
    // offsets[j + 1]: two terms with 3 and 4 parameters have offsets 0, 3, 7.
    const int32_t n_terms = count32(model.size(), "model");
    need_size(role, n_terms, "role");
    need_size(offsets, static_cast<py::ssize_t>(n_terms) + 1, "offsets");
    need_size(range_um, static_cast<py::ssize_t>(n_terms) * 2, "range_um");
    // An offset equal to params.size() is allowed, as it is the end of the last term and not an
    // element that is read.
    const int32_t *off = offsets.data();
    // The library reads params up to the last offset: it must lie within.
    for (int32_t j = 0; j <= n_terms; ++j)
        if (off[j] < 0 || off[j] > params.size())
            throw py::value_error("'offsets' must lie within 'params'");
    const int32_t n = count32(wavelengths_um.size(), "wavelengths_um");
    auto *e = reinterpret_cast<calvera_complex *>(writable<cplx>(eps, n, "eps"));
    auto *ix = reinterpret_cast<calvera_complex *>(writable<cplx>(index, n, "index"));
    int32_t *code = writable<int32_t>(status, n, "status");
    const calvera_material material{n_terms, model.data(),  role.data(),
                                    off,     params.data(), range_um.data()};
    // Stays at -1 unless the library names a term. The GIL is held through the call; a release
    // would need a scope of its own, since the tuple below is built with Python calls.
    int32_t fault = -1;
    const int32_t c =
        calvera_material_evaluate(&material, n, wavelengths_um.data(), e, ix, code, &fault);
    return py::make_tuple(c, fault);
}

// The library's mixing of n blocks of n_components permittivities (entry w,
// component c at w * n_components + c) with the volume fractions: fills
// eps, index and status; returns (status of the call, fraction at fault or
// -1). n = 0 checks the rule, the count and the fractions only.
py::tuple effective_permittivity(int32_t rule, const in_array<double> &fractions,
                                 const in_array<cplx> &eps_components, const out_array &eps,
                                 const out_array &index, const out_array &status) {
    const int32_t k = count32(fractions.size(), "fractions");
    // The test for k avoids a division by zero. Without fractions n is 0, and the comparison below
    // then accepts only an empty eps_components.
    const int32_t n = k > 0 ? count32(eps_components.size() / k, "eps_components") : 0;
    // The division above rounds down, and multiplying back uncovers a remainder: with 3 fractions
    // and 7 values n is 2, and 6 differs from 7.
    if (static_cast<py::ssize_t>(n) * k != eps_components.size())
        throw py::value_error("'eps_components' must hold one permittivity per component");
    // The three outputs are required even when n is 0; they must then be arrays without elements.
    auto *e = reinterpret_cast<calvera_complex *>(writable<cplx>(eps, n, "eps"));
    auto *ix = reinterpret_cast<calvera_complex *>(writable<cplx>(index, n, "index"));
    int32_t *code = writable<int32_t>(status, n, "status");
    int32_t fault = -1;
    const int32_t c = calvera_effective_permittivity(
        rule, k, fractions.data(), n, as_complex(eps_components), e, ix, code, &fault);
    return py::make_tuple(c, fault);
}

// Turns the size of a flat array into a number of entries of `per` values. 12 values with per = 4
// are 3 entries, 10 values raise an error, and an empty array gives 0 entries without an error.
int32_t entries(py::ssize_t size, int per, const char *name) {
    if (size % per != 0)
        throw py::value_error(std::string("'") + name + "' must hold " + std::to_string(per) +
                              " values per entry");
    return count32(size / per, name);
}

int32_t mueller_of_jones(const in_array<cplx> &jones, int32_t normalise, const out_array &mueller,
                         const out_array &status) {
    // The number of entries always comes from the input array, and the outputs must match it: 4
    // complex values in for each 16 real values and one status out.
    const int32_t n = entries(jones.size(), 4, "jones");
    double *m = writable<double>(mueller, static_cast<py::ssize_t>(n) * 16, "mueller");
    int32_t *code = writable<int32_t>(status, n, "status");
    py::gil_scoped_release release;
    return calvera_mueller_of_jones(n, as_complex(jones), normalise, m, code);
}

int32_t mueller_of_transmission(const in_array<cplx> &t, const in_array<double> &power,
                                const out_array &mueller, const out_array &status) {
    const int32_t n = entries(t.size(), 4, "t");
    // `power` has as many elements as `t`, four for each entry. The error calls it 'T', so the
    // Python caller will see that name and not the one of this parameter.
    need_size(power, t.size(), "T");
    double *m = writable<double>(mueller, static_cast<py::ssize_t>(n) * 16, "mueller");
    int32_t *code = writable<int32_t>(status, n, "status");
    py::gil_scoped_release release;
    return calvera_mueller_of_transmission(n, as_complex(t), power.data(), m, code);
}

int32_t stokes_of_mueller(const in_array<double> &mueller, const in_array<double> &stokes_in,
                          const out_array &stokes_out, const out_array &polarisation,
                          const out_array &status) {
    const int32_t n = entries(mueller.size(), 16, "mueller");
    // One vector is shared by every entry, or each entry has its own. With 6 entries stokes_in has
    // 4 or 24 values.
    if (stokes_in.size() != 4 && stokes_in.size() != static_cast<py::ssize_t>(n) * 4)
        throw py::value_error("'stokes_in' must hold one Stokes vector or one per entry");
    // With a single entry both readings agree and give 1, so testing for 4 first is not ambiguous.
    const int32_t n_inputs = stokes_in.size() == 4 ? 1 : n;
    double *out = writable<double>(stokes_out, static_cast<py::ssize_t>(n) * 4, "stokes_out");
    double *pol = writable<double>(polarisation, static_cast<py::ssize_t>(n) * 3, "polarisation");
    int32_t *code = writable<int32_t>(status, n, "status");
    py::gil_scoped_release release;
    return calvera_stokes_of_mueller(n, mueller.data(), n_inputs, stokes_in.data(), out, pol, code);
}

int32_t stokes_of_ellipses(const in_array<double> &azimuth, const in_array<double> &ellipticity,
                           const out_array &stokes, const out_array &status) {
    // Each ellipse is a pair taken from the same position of the two arrays, so their sizes must
    // agree; the result has 4 values for each pair.
    const int32_t n = count32(azimuth.size(), "azimuth");
    need_size(ellipticity, n, "ellipticity");
    double *s = writable<double>(stokes, static_cast<py::ssize_t>(n) * 4, "stokes");
    int32_t *code = writable<int32_t>(status, n, "status");
    return calvera_stokes_of_ellipses(n, azimuth.data(), ellipticity.data(), s, code);
}

int32_t ellipsometry_of_jones(const in_array<cplx> &jones, int32_t convention, const out_array &psi,
                              const out_array &delta, const out_array &status) {
    // Each entry of 4 complex values gives 3 values of psi and 3 of delta. The convention is
    // passed on as it comes.
    const int32_t n = entries(jones.size(), 4, "jones");
    double *p = writable<double>(psi, static_cast<py::ssize_t>(n) * 3, "psi");
    double *d = writable<double>(delta, static_cast<py::ssize_t>(n) * 3, "delta");
    int32_t *code = writable<int32_t>(status, n, "status");
    py::gil_scoped_release release;
    return calvera_ellipsometry_of_jones(n, as_complex(jones), convention, p, d, code);
}

int32_t ellipsometry_of_mueller(const in_array<double> &mueller, int32_t convention,
                                const out_array &angles, const out_array &status) {
    // Unlike ellipsometry_of_jones, which fills two arrays, this one writes its 3 values for each
    // entry into a single array.
    const int32_t n = entries(mueller.size(), 16, "mueller");
    double *a = writable<double>(angles, static_cast<py::ssize_t>(n) * 3, "angles");
    int32_t *code = writable<int32_t>(status, n, "status");
    py::gil_scoped_release release;
    return calvera_ellipsometry_of_mueller(n, mueller.data(), convention, a, code);
}

int32_t transmission_between_polarisers(const in_array<double> &mueller, double polariser,
                                        double analyser, const out_array &transmitted,
                                        const out_array &status) {
    // One pair of polariser and analyser settings applies to every entry, and each entry gives a
    // single value.
    const int32_t n = entries(mueller.size(), 16, "mueller");
    double *t = writable<double>(transmitted, n, "transmitted");
    int32_t *code = writable<int32_t>(status, n, "status");
    return calvera_transmission_between_polarisers(n, mueller.data(), polariser, analyser, t, code);
}

// Elementwise quotients a / b by the C runtime's complex division (C99
// Annex G, the algorithm R's complex arithmetic uses too), so that ratios
// of amplitudes shown next to the library's outputs have the same bits in
// every host language; numpy's own complex division rounds differently.
py::array_t<cplx> complex_divide(const in_array<cplx> &a, const in_array<cplx> &b) {
    // Only the total sizes are compared, nothing is broadcast, and the result is one-dimensional
    // whatever the shape of the inputs.
    need_size(b, a.size(), "b");
    py::array_t<cplx> out(a.size());
    const cplx *x = a.data(), *y = b.data();
    cplx *z = out.mutable_data();
    for (py::ssize_t i = 0; i < a.size(); ++i) z[i] = x[i] / y[i];
    return out;
}

// What a read material file holds, as a dict: the terms, the texts, the
// conditions and the notes.
py::dict material_file_dict(const calvera_material_file *file) {
    // Copies everything out of the handle into Python objects, so the dict stays usable after the
    // handle is freed. It does not free the handle: read_material_file and material_axes_dict both
    // call it with a file that belongs to someone else. It needs the GIL.
    py::dict out;
    const int32_t *model, *role, *offset;
    const double *params, *range;
    const int32_t n = calvera_material_file_terms(file, &model, &role, &offset, &params, &range);
    py::list terms;
    for (int32_t j = 0; j < n; ++j) {
        // Each term gets its own array cut out of the common parameter list. With offsets 0, 3, 7
        // the first block takes params[0] to params[2] and the second params[3] to params[6].
        py::array_t<double> block(offset[j + 1] - offset[j]);
        std::copy(params + offset[j], params + offset[j + 1], block.mutable_data());
        // The range list holds two numbers for each term, so term j finds its pair at 2 * j and 2
        // * j + 1.
        terms.append(py::make_tuple(model[j], role[j], block, range[2 * j], range[2 * j + 1]));
    }
    out["terms"] = terms;
    out["kind"] = calvera_material_file_kind(file);
    out["model"] = std::string(calvera_material_file_text(file, CALVERA_MATERIAL_TEXT_MODEL));
    out["source"] = std::string(calvera_material_file_text(file, CALVERA_MATERIAL_TEXT_SOURCE));
    out["references"] =
        std::string(calvera_material_file_text(file, CALVERA_MATERIAL_TEXT_REFERENCES));
    out["comments"] = std::string(calvera_material_file_text(file, CALVERA_MATERIAL_TEXT_COMMENTS));
    py::dict conditions;
    // The first call passes null for the texts and is made for its return value, the number of
    // conditions. The loop then asks for them one at a time. The notes below follow the same
    // pattern.
    const int32_t n_conditions = calvera_material_file_condition(file, 0, nullptr, nullptr);
    for (int32_t i = 0; i < n_conditions; ++i) {
        const char *key = nullptr, *value = nullptr;
        calvera_material_file_condition(file, i, &key, &value);
        // A key that occurs twice keeps only its last value, as with any dict assignment.
        conditions[py::str(key)] = std::string(value);
    }
    out["conditions"] = conditions;
    py::list notes;
    const int32_t n_notes = calvera_material_file_note(file, 0, nullptr);
    for (int32_t i = 0; i < n_notes; ++i) {
        const char *note = nullptr;
        calvera_material_file_note(file, i, &note);
        notes.append(std::string(note));
    }
    out["notes"] = notes;
    out["applied"] = calvera_material_file_options_applied(file);
    return out;
}

// Gives the library a C string or null for None. The text is copied into *keep, and the pointer
// leads into that copy, so the caller's string must stay alive and unchanged until the library is
// done. It touches Python objects and so has to run before the GIL is released.
const char *optional_text(const py::object &value, std::string *keep) {
    if (value.is_none()) return nullptr;
    *keep = value.cast<std::string>();
    return keep->c_str();
}

// A material file read by the library: a dict of what the reader gives (the
// message of a refused file; the terms, the texts, the conditions and the
// notes of a file it read). The handle is freed before returning.
py::dict read_material_file(const std::string &path, py::object unit, int32_t separator,
                            int32_t options) {
    std::string unit_text;
    const char *unit_ptr = optional_text(unit, &unit_text);
    calvera_material_file *file = nullptr;
    int32_t code;
    {
        // The inner scope ends the release right after the read, because everything that follows
        // creates Python objects or throws. The arguments were turned into C strings beforehand
        // for the same reason.
        py::gil_scoped_release release;
        code =
            calvera_material_file_read_options(path.c_str(), unit_ptr, separator, options, &file);
    }
    // A refused file still comes with a handle, since its message is read from there. Only a
    // missing handle ends here, and pybind11 turns std::bad_alloc into Python's MemoryError.
    if (file == nullptr) throw std::bad_alloc();
    // From here on the handle is freed on every way out, including an exception while the dict is
    // being built.
    std::unique_ptr<calvera_material_file, void (*)(calvera_material_file *)> owner(
        file, calvera_material_file_free);
    // For a refused file the dict holds the status and the message alone, so Python code must test
    // the status before it asks for the terms.
    py::dict out = code == CALVERA_OK ? material_file_dict(file) : py::dict();
    out["status"] = code;
    // The text is copied into a std::string while the handle still exists; `owner` frees the
    // handle when the function returns.
    out["message"] = std::string(calvera_material_file_message(file));
    return out;
}

// What a material of principal components holds: status, message and the
// component at fault; the common range, the notes and (when read from
// files) one dict per file.
py::dict material_axes_dict(int32_t code, const calvera_material_axes *axes) {
    // Shared by read_material_axes and join_material_axes, which keep ownership of the handle.
    // Status, message and fault are there in every case, the remaining keys only when the code is
    // CALVERA_OK.
    py::dict out;
    out["status"] = code;
    out["message"] = std::string(calvera_material_axes_message(axes));
    out["fault"] = calvera_material_axes_fault(axes);
    if (code != CALVERA_OK) return out;
    double range[2];
    calvera_material_axes_range(axes, range);
    out["range_um"] = py::make_tuple(range[0], range[1]);
    py::list notes, files;
    const int32_t n_notes = calvera_material_axes_note(axes, 0, nullptr);
    for (int32_t i = 0; i < n_notes; ++i) {
        const char *note = nullptr;
        calvera_material_axes_note(axes, i, &note);
        notes.append(std::string(note));
    }
    out["notes"] = notes;
    for (int32_t i = 0; i < calvera_material_axes_components(axes); ++i) {
        // A null file is skipped, so the list can be shorter than the number of components. The
        // file handle is only borrowed from `axes` and is not freed here.
        const calvera_material_file *f = calvera_material_axes_file(axes, i);
        if (f != nullptr) files.append(material_file_dict(f));
    }
    out["files"] = files;
    return out;
}

using axes_owner = std::unique_ptr<calvera_material_axes, void (*)(calvera_material_axes *)>;

py::dict read_material_axes(const std::vector<std::string> &paths, py::object unit,
                            int32_t separator, int32_t options) {
    std::string unit_text;
    const char *unit_ptr = optional_text(unit, &unit_text);
    // The pointers lead into the strings of `paths`, which is a constant reference and does not
    // change during the call, so they stay valid while the GIL is released.
    std::vector<const char *> p;
    for (const std::string &s : paths) p.push_back(s.c_str());
    calvera_material_axes *axes = nullptr;
    int32_t code;
    {
        py::gil_scoped_release release;
        code = calvera_material_axes_read(count32(static_cast<py::ssize_t>(p.size()), "paths"),
                                          p.data(), unit_ptr, separator, options, &axes);
    }
    if (axes == nullptr) throw std::bad_alloc();
    // material_axes_dict copies what it needs before `owner` frees the handle at the return.
    axes_owner owner(axes, calvera_material_axes_free);
    return material_axes_dict(code, axes);
}

// Descriptions given as (model, role, offsets, params, range_um) arrays.
py::dict join_material_axes(const py::list &components) {
    // These two vectors keep the converted arrays alive until the library has joined the
    // descriptions. The structs in `m` hold only bare pointers into them.
    std::vector<in_array<int32_t>> ints;
    std::vector<in_array<double>> doubles;
    std::vector<calvera_material> m;
    // Each description adds three integer arrays and two real ones, so the vectors reach their
    // final length without moving their elements.
    ints.reserve(3 * components.size());
    doubles.reserve(2 * components.size());
    for (const py::handle &c : components) {
        const py::tuple t = py::reinterpret_borrow<py::tuple>(c);
        if (t.size() != 5) throw py::value_error("a description is 5 arrays");
        ints.push_back(t[0].cast<in_array<int32_t>>());
        ints.push_back(t[1].cast<in_array<int32_t>>());
        ints.push_back(t[2].cast<in_array<int32_t>>());
        doubles.push_back(t[3].cast<in_array<double>>());
        doubles.push_back(t[4].cast<in_array<double>>());
        // The arrays just added are picked by their place from the end: model, role and offsets
        // are the last three of `ints`, params and range the last two of `doubles`. A change in
        // the order of the push_back calls above must be repeated here.
        const auto &model = ints[ints.size() - 3], &role = ints[ints.size() - 2],
                   &offsets = ints.back();
        const auto &params = doubles[doubles.size() - 2], &range = doubles.back();
        const int32_t n_terms = count32(model.size(), "model");
        need_size(role, n_terms, "role");
        need_size(offsets, static_cast<py::ssize_t>(n_terms) + 1, "offsets");
        need_size(range, static_cast<py::ssize_t>(n_terms) * 2, "range_um");
        // The same bound as in material_evaluate, applied to each description: all n_terms + 1
        // offsets, the closing one included, must lie between 0 and the size of that description's
        // own params.
        for (int32_t j = 0; j <= n_terms; ++j)
            if (offsets.data()[j] < 0 || offsets.data()[j] > params.size())
                throw py::value_error("'offsets' must lie within 'params'");
        m.push_back(
            {n_terms, model.data(), role.data(), offsets.data(), params.data(), range.data()});
    }
    calvera_material_axes *axes = nullptr;
    const int32_t code = calvera_material_axes_join(
        count32(static_cast<py::ssize_t>(m.size()), "components"), m.data(), &axes);
    if (axes == nullptr) throw std::bad_alloc();
    axes_owner owner(axes, calvera_material_axes_free);
    return material_axes_dict(code, axes);
}

// Wavelengths in `unit` to micrometres for a material valid over range_um
// (None: no range), a reported end taken as the end itself.
py::array_t<double> material_wavelengths_um(const std::string &unit, py::object range_um,
                                            const in_array<double> &wavelengths) {
    const int32_t n = count32(wavelengths.size(), "wavelengths");
    // Declared outside the branch so that the converted array lives as long as `r` points into it.
    // For None, `r` stays null.
    in_array<double> range;
    const double *r = nullptr;
    if (!range_um.is_none()) {
        range = range_um.cast<in_array<double>>();
        need_size(range, 2, "range_um");
        r = range.data();
    }
    py::array_t<double> out(wavelengths.size());
    if (calvera_material_wavelengths_um(unit.c_str(), r, n, wavelengths.data(),
                                        out.mutable_data()) != CALVERA_OK)
        throw py::value_error("'unit' must be \"nm\" or \"um\", not '" + unit + "'");
    return out;
}

// A range (um) as it is reported in `unit`.
py::tuple material_range_in_unit(const std::string &unit, const in_array<double> &range_um) {
    // The library gets a bare pointer without a length, so the two elements must be there before
    // the call.
    need_size(range_um, 2, "range_um");
    double r[2];
    if (calvera_material_range_in_unit(unit.c_str(), range_um.data(), r) != CALVERA_OK)
        throw py::value_error("'unit' must be \"nm\" or \"um\", not '" + unit + "'");
    return py::make_tuple(r[0], r[1]);
}

// What the library made of a table of measurements (read from a file or
// judged from a host's columns): the message of a refusal, or the canonical
// columns (copied into numpy arrays), their names, the file line of every
// row (None for a host's table), the kind of measurement and the units.
py::dict measurements_dict(int32_t code, calvera_measurements *m) {
    // Takes over the handle: both callers give it away and must not free it themselves. Null means
    // that not even a message could be stored, and becomes a MemoryError.
    if (m == nullptr) throw std::bad_alloc();
    std::unique_ptr<calvera_measurements, void (*)(calvera_measurements *)> owner(
        m, calvera_measurements_free);
    py::dict out;
    out["status"] = code;
    out["message"] = std::string(calvera_measurements_message(m));
    // A refused table leaves only status and message in the dict; the other keys exist just for
    // CALVERA_OK.
    if (code != CALVERA_OK) return out;
    const int32_t n_columns = calvera_measurements_columns(m);
    const int32_t rows = calvera_measurements_rows(m);
    py::list names, columns;
    for (int32_t j = 0; j < n_columns; ++j) {
        names.append(std::string(calvera_measurements_column_name(m, j)));
        // Each column is copied into an array of its own, because the library's memory goes away
        // with `owner` at the end of the function.
        py::array_t<double> column(rows);
        const double *values = calvera_measurements_column(m, j);
        std::copy(values, values + rows, column.mutable_data());
        columns.append(column);
    }
    out["names"] = names;
    out["columns"] = columns;
    const int32_t *l = calvera_measurements_lines(m);
    if (l != nullptr) {
        py::array_t<int32_t> lines(rows);
        std::copy(l, l + rows, lines.mutable_data());
        out["lines"] = lines;
    } else {
        out["lines"] = py::none();
    }
    out["quantity"] = std::string(calvera_measurements_quantity(m));
    out["wavelength_unit"] = std::string(calvera_measurements_wavelength_unit(m));
    out["angle_unit"] = std::string(calvera_measurements_angle_unit(m));
    return out;
}

// An overload of the helper above that takes the string by reference instead of by pointer; the
// form of the argument picks the one that is called. The same rule holds: `holder` must outlive
// the returned pointer.
const char *optional_text(const py::object &text, std::string &holder) {
    if (text.is_none()) return nullptr;
    holder = text.cast<std::string>();
    return holder.c_str();
}

py::dict read_measurements(const std::string &path, int32_t separator,
                           const py::object &wavelength_unit, const py::object &angle_unit) {
    // Two separate strings, since each returned pointer leads into its own holder; a shared one
    // would be overwritten by the second call.
    std::string lu, au;
    const char *l = optional_text(wavelength_unit, lu), *a = optional_text(angle_unit, au);
    calvera_measurements *m = nullptr;
    int32_t code;
    {
        // The scope gives the GIL back before measurements_dict starts to build Python objects.
        py::gil_scoped_release release;
        code = calvera_measurements_read(path.c_str(), separator, l, a, &m);
    }
    return measurements_dict(code, m);
}

// A host's table judged by the library: column names and float64 columns
// of one length.
py::dict judge_measurements(const std::vector<std::string> &names,
                            const std::vector<in_array<double>> &columns,
                            const py::object &wavelength_unit, const py::object &angle_unit) {
    // The loop below indexes both vectors with one counter, so unequal lengths would read past the
    // shorter one.
    if (names.size() != columns.size())
        throw py::value_error("'names' and 'columns' must have the same length");
    const int32_t n_columns = count32(static_cast<py::ssize_t>(names.size()), "names");
    // The first column sets the number of rows and every column is compared with it in the loop.
    // Without columns it is 0, and the decision is left to the library.
    const py::ssize_t rows = columns.empty() ? 0 : columns[0].size();
    // These vectors hold pointers into `names` and `columns`, which are constant references and
    // outlive the call below.
    std::vector<const char *> name_ptr;
    std::vector<const double *> column_ptr;
    for (int32_t j = 0; j < n_columns; ++j) {
        need_size(columns[j], rows, "columns");
        name_ptr.push_back(names[j].c_str());
        column_ptr.push_back(columns[j].data());
    }
    std::string lu, au;
    const char *l = optional_text(wavelength_unit, lu), *a = optional_text(angle_unit, au);
    calvera_measurements *m = nullptr;
    const int32_t code = calvera_measurements_judge(
        n_columns, name_ptr.data(), count32(rows, "rows"), column_ptr.data(), l, a, &m);
    return measurements_dict(code, m);
}

// Tensor stacks (calvera/tensor.h): eps holds n_sets sets of n_layers
// tensors of 9 values (column by column, layer fastest), thickness n_layers
// values, coherent None or n_layers flags.
struct TensorStackArrays {
    // Despite its name this is the counterpart of Stack and not of StackArrays: it holds the
    // finished library struct. Its eps and thickness pointers lead into the arrays given to
    // make_tensor_stack, which must outlive it; only the flags are kept alive by the struct
    // itself.
    calvera_tensor_stack s;
    in_array<int32_t> flags;
};

// Does for tensor stacks what make_stack does for the others, with the number of layers taken from
// `thickness`. Both array arguments are references to the calling wrapper's own parameters, so the
// pointers stay valid until that wrapper returns.
TensorStackArrays make_tensor_stack(const in_array<cplx> &eps, const in_array<double> &thickness,
                                    const py::object &coherent) {
    const int32_t n = count32(thickness.size(), "thickness");
    if (n < 1) throw py::value_error("'stack' must have at least one layer");
    // With 4 layers a set has 36 values, so 72 values give 2 sets and 70 are refused. The product
    // is formed in py::ssize_t because 9 * n can exceed 32 bits, and n >= 1 keeps the divisor from
    // being zero.
    if (eps.size() == 0 || eps.size() % (9 * static_cast<py::ssize_t>(n)) != 0)
        throw py::value_error("'eps' must hold whole sets of n_layers tensors of 9 values");
    TensorStackArrays st;
    st.s.n_layers = n;
    st.s.n_sets = count32(eps.size() / (9 * static_cast<py::ssize_t>(n)), "eps");
    st.s.eps = as_complex(eps);
    st.s.thickness = thickness.data();
    st.s.coherent = nullptr;
    if (!coherent.is_none()) {
        st.flags = in_array<int32_t>::ensure(coherent);
        if (!st.flags) throw py::type_error("'coherent' must be an array of flags");
        need_size(st.flags, n, "coherent");
        st.s.coherent = st.flags.data();
    }
    return st;
}

// The tensors of principal values (n x 3) and Euler angles (n x 3): an
// (n x 9) complex array and a status per layer.
py::tuple tensor_of_principal(const in_array<cplx> &principal, const in_array<double> &euler) {
    const py::ssize_t n = principal.size() / 3;
    // The division by 3 rounds down, so multiplying back shows whether values were left over: 7
    // values give n = 2, and 6 differs from 7.
    if (principal.size() != 3 * n) throw py::value_error("'principal' must hold 3 values a layer");
    need_size(euler, 3 * n, "euler");
    // A C-ordered array of n rows puts the 9 values of a layer next to each other, which is why
    // row k starts at out + 9 * k.
    py::array_t<cplx> eps({n, static_cast<py::ssize_t>(9)});
    py::array_t<int32_t> status(n);
    auto *out = reinterpret_cast<calvera_complex *>(eps.mutable_data());
    // Each layer is converted by a call of its own and a failing one does not stop the loop. The
    // status belongs to the row of the same index and tells whether that row can be used.
    for (py::ssize_t k = 0; k < n; ++k)
        status.mutable_data()[k] = calvera_tensor_of_principal(as_complex(principal) + 3 * k,
                                                               euler.data() + 3 * k, out + 9 * k);
    return py::make_tuple(eps, status);
}

// The library's judgement of a tensor stack: (status, layer from 0 or -1,
// argument, rule).
py::tuple tensor_stack_check(const in_array<cplx> &eps, const in_array<double> &thickness,
                             const py::object &coherent, int32_t n_sets) {
    TensorStackArrays st = make_tensor_stack(eps, thickness, coherent);
    int32_t layer = -1;
    const char *argument = "", *rule = "";
    const int32_t status = calvera_tensor_stack_check(&st.s, n_sets, &layer, &argument, &rule);
    return py::make_tuple(status, layer, std::string(argument), std::string(rule));
}

// calvera_solve_tensor_4x4 over the whole grid into r, t, R, T (4 per
// entry) and status; returns the worst status.
int32_t solve_tensor(const in_array<cplx> &eps, const in_array<double> &thickness,
                     const in_array<double> &wavelengths, const in_array<double> &angles,
                     const in_array<double> &azimuths, const out_array &out_r,
                     const out_array &out_t, const out_array &out_R, const out_array &out_T,
                     const out_array &status, int32_t threads) {
    // No flags are passed on, so `coherent` stays null in the struct. The whole grid goes to the
    // library in one call, without the splitting into blocks that grid_block does.
    TensorStackArrays st = make_tensor_stack(eps, thickness, py::none());
    const int32_t n_w = count32(wavelengths.size(), "wavelengths");
    const int32_t n_p = count32(angles.size(), "angles");
    need_size(azimuths, n_p, "azimuths");
    // Widened before the multiplication, since two counts that each fit 32 bits can have a product
    // that does not. The name hides the helper function entries() within this wrapper.
    const py::ssize_t entries = static_cast<py::ssize_t>(n_w) * n_p;
    auto *r = reinterpret_cast<calvera_complex *>(writable<cplx>(out_r, entries * 4, "r", true));
    auto *t = reinterpret_cast<calvera_complex *>(writable<cplx>(out_t, entries * 4, "t", true));
    double *R = writable<double>(out_R, entries * 4, "R", true);
    double *T = writable<double>(out_T, entries * 4, "T", true);
    int32_t *code = writable<int32_t>(status, entries, "status");
    py::gil_scoped_release release;
    return calvera_solve_tensor_4x4(&st.s, n_w, wavelengths.data(), n_p, angles.data(),
                                    azimuths.data(), r, t, R, T, code, threads);
}

// calvera_solve_tensor_incoherent over the whole grid into mueller (32 per
// entry), power (4 per entry) and status; returns the worst status.
int32_t solve_tensor_incoherent(const in_array<cplx> &eps, const in_array<double> &thickness,
                                const py::object &coherent, const in_array<double> &wavelengths,
                                const in_array<double> &angles, const in_array<double> &azimuths,
                                const out_array &out_mueller, const out_array &out_power,
                                const out_array &status, int32_t threads) {
    // The flags are accepted here, in contrast to solve_tensor. Their converted copy lives in
    // `st`, which is declared before the GIL release and so is destroyed after the GIL is back.
    TensorStackArrays st = make_tensor_stack(eps, thickness, coherent);
    const int32_t n_w = count32(wavelengths.size(), "wavelengths");
    const int32_t n_p = count32(angles.size(), "angles");
    need_size(azimuths, n_p, "azimuths");
    const py::ssize_t entries = static_cast<py::ssize_t>(n_w) * n_p;
    double *mueller = writable<double>(out_mueller, entries * 32, "mueller", true);
    double *power = writable<double>(out_power, entries * 4, "power", true);
    int32_t *code = writable<int32_t>(status, entries, "status");
    py::gil_scoped_release release;
    return calvera_solve_tensor_incoherent(&st.s, n_w, wavelengths.data(), n_p, angles.data(),
                                           azimuths.data(), mueller, nullptr, power, code, threads);
}

// calvera_tensor_field_profile of one tensor set at one wavelength.
int32_t tensor_field_profile(const in_array<cplx> &eps, const in_array<double> &thickness,
                             double wavelength, double angle, double azimuth,
                             const in_array<cplx> &polarisation, const in_array<double> &z,
                             const out_array &field, const out_array &intensity) {
    // As in field_profile, both outputs are required, with 3 complex values and one real value for
    // each z.
    TensorStackArrays st = make_tensor_stack(eps, thickness, py::none());
    need_size(polarisation, 2, "polarisation");
    const int32_t n = count32(z.size(), "z");
    auto *f = reinterpret_cast<calvera_complex *>(
        writable<cplx>(field, static_cast<py::ssize_t>(n) * 3, "field"));
    double *e2 = writable<double>(intensity, n, "intensity");
    py::gil_scoped_release release;
    return calvera_tensor_field_profile(&st.s, wavelength, angle, azimuth, as_complex(polarisation),
                                        n, z.data(), f, e2);
}

// calvera_tensor_absorption of one tensor set at one wavelength over every
// point; returns the worst status.
int32_t tensor_absorption(const in_array<cplx> &eps, const in_array<double> &thickness,
                          double wavelength, const in_array<double> &angles,
                          const in_array<double> &azimuths, const in_array<cplx> &polarisation,
                          const out_array &absorbed, const out_array &reflected,
                          const out_array &transmitted, const out_array &status, int32_t threads) {
    TensorStackArrays st = make_tensor_stack(eps, thickness, py::none());
    need_size(polarisation, 2, "polarisation");
    const int32_t n_p = count32(angles.size(), "angles");
    need_size(azimuths, n_p, "azimuths");
    // The same count as in absorption_block: the outer two layers are left out, and a stack
    // without inner layers gives 0, so `absorbed` must be empty or None.
    const int64_t films = st.s.n_layers > 2 ? st.s.n_layers - 2 : 0;
    // films is 64 bits wide, so the product with the 32-bit n_p is formed in 64 bits.
    double *a = writable<double>(absorbed, n_p * films, "absorbed", true);
    double *r = writable<double>(reflected, n_p, "reflected", true);
    double *t = writable<double>(transmitted, n_p, "transmitted", true);
    int32_t *code = writable<int32_t>(status, n_p, "status");
    py::gil_scoped_release release;
    return calvera_tensor_absorption(&st.s, wavelength, n_p, angles.data(), azimuths.data(),
                                     as_complex(polarisation), a, r, t, code, threads);
}

}  // namespace

// The sublayer cuts and the mixing of permittivities (layers_ext.cpp).
void register_layers(py::module_ &m);

PYBIND11_MODULE(_core, m) {
    // The function is declared outside the unnamed namespace above, because a declaration inside
    // it would have internal linkage and could not refer to the definition in layers_ext.cpp.
    register_layers(m);
    m.doc() = "Compiled entry points of calvera (thin wrappers over the public C API).";
    // The constructor's array parameters do the conversion to contiguous complex128 or float64.
    // Sizes are not compared here but by make_stack, at each use, so a StackArrays with mismatched
    // arrays can be created and fails only when it is passed to a wrapper.
    py::class_<StackArrays>(m, "StackArrays")
        .def(py::init([](in_array<cplx> eps_o, in_array<cplx> eps_e, in_array<double> theta,
                         in_array<double> phi, in_array<double> thickness, py::object coherent) {
                 return StackArrays{eps_o, eps_e, theta, phi, thickness, coherent};
             }),
             py::arg("eps_o"), py::arg("eps_e"), py::arg("theta"), py::arg("phi"),
             py::arg("thickness"), py::arg("coherent") = py::none());
    // Python creates the struct with all nine fields at zero and then sets them by name. The
    // initialiser is positional, so a field added to calvera_average calls for a look at this line
    // as well as for a new def_readwrite.
    py::class_<calvera_average>(m, "Average")
        .def(py::init([]() { return calvera_average{0, 0, 0, 0, 0, 0, 0, 0, 0}; }))
        .def_readwrite("numerical_aperture", &calvera_average::numerical_aperture)
        .def_readwrite("n_radial", &calvera_average::n_radial)
        .def_readwrite("n_azimuth", &calvera_average::n_azimuth)
        .def_readwrite("line_shape", &calvera_average::line_shape)
        .def_readwrite("bandwidth", &calvera_average::bandwidth)
        .def_readwrite("n_spectral", &calvera_average::n_spectral)
        .def_readwrite("thickness_layer", &calvera_average::thickness_layer)
        .def_readwrite("thickness_sd", &calvera_average::thickness_sd)
        .def_readwrite("n_thickness", &calvera_average::n_thickness);
    // Only this function is bound with argument names. The ones below take their arguments by
    // position, so the order of their C++ parameters is part of the interface: two swapped arrays
    // of the same dtype and size would pass every check.
    m.def("grid_block", &grid_block, py::arg("kind"), py::arg("stack"), py::arg("wavelengths"),
          py::arg("angles"), py::arg("azimuths"), py::arg("first"), py::arg("count"),
          py::arg("out_a"), py::arg("out_b"), py::arg("out_c"), py::arg("out_d"), py::arg("status"),
          py::arg("threads"));
    m.def("average_block", &average_block);
    m.def("stack_check", &stack_check);
    m.def("tensor_of_principal", &tensor_of_principal);
    m.def("tensor_stack_check", &tensor_stack_check);
    m.def("solve_tensor", &solve_tensor);
    m.def("solve_tensor_incoherent", &solve_tensor_incoherent);
    m.def("tensor_field_profile", &tensor_field_profile);
    m.def("tensor_absorption", &tensor_absorption);
    m.def("line_shape_nodes", &line_shape_nodes);
    m.def("field_profile", &field_profile);
    m.def("absorption_block", &absorption_block);
    m.def("material_evaluate", &material_evaluate);
    m.def("effective_permittivity", &effective_permittivity);
    m.def("mueller_of_jones", &mueller_of_jones);
    m.def("mueller_of_transmission", &mueller_of_transmission);
    m.def("stokes_of_mueller", &stokes_of_mueller);
    m.def("stokes_of_ellipses", &stokes_of_ellipses);
    m.def("ellipsometry_of_jones", &ellipsometry_of_jones);
    m.def("ellipsometry_of_mueller", &ellipsometry_of_mueller);
    m.def("complex_divide", &complex_divide);
    m.def("transmission_between_polarisers", &transmission_between_polarisers);
    m.def("read_material_file", &read_material_file);
    m.def("read_material_axes", &read_material_axes);
    m.def("join_material_axes", &join_material_axes);
    m.def("material_wavelengths_um", &material_wavelengths_um);
    m.def("material_range_in_unit", &material_range_in_unit);
    m.def("read_measurements", &read_measurements);
    m.def("judge_measurements", &judge_measurements);
    m.def("status_string", [](int32_t code) { return std::string(calvera_status_string(code)); });
    m.def("version", &calvera_version);
    // The casts give plain Python integers, the same form in which the wrappers return their
    // codes, so Python can compare the two directly.
    m.attr("OK") = static_cast<int>(CALVERA_OK);
    m.attr("SINGULAR") = static_cast<int>(CALVERA_SINGULAR);
    m.attr("NO_LIGHT") = static_cast<int>(CALVERA_NO_LIGHT);
    m.attr("OUT_OF_RANGE") = static_cast<int>(CALVERA_OUT_OF_RANGE);
    m.attr("NOT_FINITE") = static_cast<int>(CALVERA_NOT_FINITE);
    m.attr("BAD_VALUE") = static_cast<int>(CALVERA_BAD_VALUE);
    m.attr("BAD_STACK") = static_cast<int>(CALVERA_BAD_STACK);
    m.attr("BAD_ARGUMENT") = static_cast<int>(CALVERA_BAD_ARGUMENT);
    m.attr("NO_MEMORY") = static_cast<int>(CALVERA_NO_MEMORY);
}
