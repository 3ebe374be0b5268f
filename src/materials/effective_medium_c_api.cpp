// The public entry point calvera_effective_permittivity (calvera/materials.h):
// checks the rule, the counts and the fractions once, then mixes entry by
// entry. Nothing is static, allocated or printed.
#include <cmath>
#include <cstdint>

#include "common/complex_functions.h"
#include "materials/effective_medium.h"

// Mixes a batch of entries that share one rule and one set of fractions. Bad shared input rejects
// the whole batch, whereas a failed entry only marks its own status and the loop goes on. Each
// index is derived from the permittivity just mixed.
extern "C" CALVERA_API calvera_status calvera_effective_permittivity(
    int32_t rule, int32_t n_components, const double *fractions, int32_t n,
    const calvera_complex *eps_components, calvera_complex *eps, calvera_complex *index,
    int32_t *status, int32_t *fault) {
    using namespace calvera::materials;
    if (fault) *fault = -1;
    if (n < 0) return CALVERA_BAD_ARGUMENT;
    // The product is formed in 64 bits so that the INT32_MAX test sees the true count: 100000
    // entries of 30000 components give 3000000000.
    const int64_t entries = static_cast<int64_t>(n) * n_components;
    bool valid = rule >= CALVERA_MIXTURE_LINEAR && rule <= CALVERA_MIXTURE_LOOYENGA &&
                 n_components >= 2 && entries <= INT32_MAX && fractions &&
                 (n == 0 || (eps_components && status));
    if (valid) {
        const int32_t code = check_fractions(fractions, n_components);
        if (code != 0) {
            valid = false;
            // Code 1 + i becomes index i; code -1, a wrong sum, becomes n_components, one past the
            // last fraction.
            if (fault) *fault = code > 0 ? code - 1 : n_components;
        }
    }
    if (!valid) {
        for (int32_t w = 0; w < n; ++w) {
            if (eps) eps[w] = Complex{NAN, NAN};
            if (index) index[w] = Complex{NAN, NAN};
            if (status) status[w] = CALVERA_BAD_ARGUMENT;
        }
        return CALVERA_BAD_ARGUMENT;
    }
    int32_t worst = CALVERA_OK;
    for (int32_t w = 0; w < n; ++w) {
        Complex e;
        status[w] =
            effective_permittivity(rule, n_components, fractions,
                                   eps_components + static_cast<int64_t>(w) * n_components, &e);
        if (eps) eps[w] = e;
        if (index) index[w] = status[w] == CALVERA_OK ? calvera::csqrt(e) : Complex{NAN, NAN};
        // The numerically largest status is returned, so n = 0 gives CALVERA_OK.
        if (status[w] > worst) worst = status[w];
    }
    return static_cast<calvera_status>(worst);
}
