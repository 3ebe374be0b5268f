// Tabulated optical data: linear interpolation in wavelength of each
// column of a table (n and k, eps1 and eps2, or one of them), between the
// two rows that bracket the wavelength. Linear interpolation keeps every
// value between its neighbours (no overshoot, k never turns negative
// between non-negative rows) and gives each tabulated row back exactly.
// Nothing here extrapolates: the caller keeps the wavelength inside the
// table (the evaluator refuses points outside it).
#include "materials/materials.h"

namespace calvera {
namespace materials {

namespace {

// The row i with x[i] <= t < x[i+1] (binary search), for
// x[0] <= t < x[rows-1].
int32_t bracket(const double *x, int32_t rows, double t) {
    int32_t lo = 0, hi = rows - 1;  // x[lo] <= t < x[hi]
    while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (x[mid] <= t)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

Complex interpolate(const Table &table, double t) {
    const int32_t last = table.rows - 1;
    if (t >= table.x[last]) return Complex{table.a[last], table.b ? table.b[last] : 0.0};
    const int32_t i = bracket(table.x, table.rows, t);
    const double w = (t - table.x[i]) / (table.x[i + 1] - table.x[i]);
    const double a = table.a[i] + w * (table.a[i + 1] - table.a[i]);
    const double b = table.b ? table.b[i] + w * (table.b[i + 1] - table.b[i]) : 0.0;
    return Complex{a, b};
}

}  // namespace materials
}  // namespace calvera
