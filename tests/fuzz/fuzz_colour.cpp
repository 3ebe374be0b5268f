// Fuzz target: calvera_colour_of_spectra.
//
// Input: an illuminant code (-1..4), a wavelength count (hostile counts
// included), a cell count, the wavelengths (made increasing or not, as byte
// 0 says) and the fractions. Arrays hold exactly what the counts ask for.
// Properties: the return value is the largest status; with no cell nothing
// is written; every status is 0, 1, 4, 5 or 7, and 7 for every cell when the
// illuminant, the count or a wavelength is refused; a refused cell has NaN
// outputs; a computed cell has X, Y, Z >= 0 with Y between the smallest and
// the largest of its fractions (the weights of Y add up to 1; down to
// underflow) and sRGB
// components in [0, 1].
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fuzz_support.h"

using namespace calvera_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t mode = in.byte();
    const int32_t illuminant = static_cast<int32_t>(in.byte() % 6) - 1;
    const int32_t n_w = in.count(-1, 12, 64);
    const int32_t cells = in.count(-1, 6, 64);
    Exact<double> nm(std::max<int32_t>(n_w, 0));
    for (size_t k = 0; k < nm.size(); ++k)
        nm[k] = (mode & 1) ? 380.0 + 400.0 * (in.byte() / 255.0) : in.value();
    if (mode & 2) std::sort(nm.data(), nm.data() + nm.size());
    const size_t n_values = static_cast<size_t>(std::max<int32_t>(n_w, 0)) *
                            static_cast<size_t>(std::max<int32_t>(cells, 0));
    Exact<double> fractions(n_values);
    for (size_t k = 0; k < n_values; ++k)
        fractions[k] = (mode & 4) ? in.byte() / 200.0 : in.value();
    Exact<double> xyz(3 * static_cast<size_t>(std::max<int32_t>(cells, 0)));
    Exact<double> rgb(xyz.size());
    Exact<int32_t> status(static_cast<size_t>(std::max<int32_t>(cells, 0)));
    fill_sentinel(xyz.data(), xyz.size());
    fill_sentinel(rgb.data(), rgb.size());
    fill_sentinel(status.data(), status.size());
    const int32_t rc = calvera_colour_of_spectra(
        illuminant, n_w, nm.data(), cells, fractions.data(), xyz.data(), rgb.data(), status.data());
    if (cells <= 0) {
        FUZZ_REQUIRE(rc == (cells == 0 ? 0 : 7));
        return 0;
    }
    bool arguments_ok = illuminant >= 0 && illuminant <= 2 && n_w >= 1;
    for (int32_t j = 0; arguments_ok && j < n_w; ++j)
        arguments_ok = std::isfinite(nm[j]) && nm[j] > 0.0 && (j == 0 || nm[j] > nm[j - 1]);
    int32_t worst = 0;
    for (int32_t i = 0; i < cells; ++i) {
        const int32_t s = status[i];
        FUZZ_REQUIRE(s == 0 || s == 1 || s == 4 || s == 5 || s == 7);
        FUZZ_REQUIRE((s == 7) == !arguments_ok);
        worst = std::max(worst, s);
        const double *c = &xyz[3 * static_cast<size_t>(i)];
        const double *r = &rgb[3 * static_cast<size_t>(i)];
        if (s != 0) {
            for (int k = 0; k < 3; ++k) FUZZ_REQUIRE(std::isnan(c[k]) && std::isnan(r[k]));
            continue;
        }
        double lo = INFINITY, hi = -INFINITY;
        for (int32_t j = 0; j < n_w; ++j) {
            const double f = fractions[static_cast<size_t>(j) * cells + i];
            lo = std::min(lo, f);
            hi = std::max(hi, f);
        }
        FUZZ_REQUIRE(lo >= 0.0);
        for (int k = 0; k < 3; ++k) {
            FUZZ_REQUIRE(c[k] >= 0.0 && std::isfinite(c[k]));
            FUZZ_REQUIRE(r[k] >= 0.0 && r[k] <= 1.0);
        }
        // Products with subnormal fractions underflow: an absolute slack.
        FUZZ_REQUIRE(c[1] >= lo * (1.0 - 1e-12) - 1e-300 && c[1] <= hi * (1.0 + 1e-12) + 1e-300);
    }
    FUZZ_REQUIRE(rc == worst);
    return 0;
}
