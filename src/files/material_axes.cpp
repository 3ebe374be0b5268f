// Anisotropic materials of two or three principal components (uniaxial:
// ordinary and extraordinary; biaxial: alpha, beta, gamma): the components
// read from their pages or checked as the host holds them, their common
// range, and notes on what differs between them (ranges, measurement
// conditions). Each call builds a handle of its own; nothing is printed.
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "calvera/materials.h"
#include "common/status.h"

// The handle behind the C functions below. It owns the page handles in files, and the strings and
// pointers it gives out live as long as it does.
struct calvera_material_axes {
    // Empty means the material was made; made() tests just this, so each way to fail must set a
    // message.
    std::string message;
    // Index from 0 of the component that failed, or -1 when the failure is not that of a single
    // component.
    int32_t fault = -1;
    // One (low, high) pair in micrometres for each component, in order; its size is the component
    // count reported to the host.
    std::vector<std::pair<double, double>> ranges;
    double range[2] = {0.0, 0.0};
    std::vector<std::string> notes;
    // Filled when the components are read from pages and left empty when they are joined from the
    // host's own materials.
    std::vector<calvera_material_file *> files;

    calvera_material_axes() = default;
    // Copying is ruled out because two handles would free the same page handles.
    calvera_material_axes(const calvera_material_axes &) = delete;
    calvera_material_axes &operator=(const calvera_material_axes &) = delete;
    ~calvera_material_axes() {
        for (calvera_material_file *f : files) calvera_material_file_free(f);
    }
};

namespace {

const char *const kUniaxialNames[] = {"ordinary", "extraordinary"};
const char *const kBiaxialNames[] = {"alpha", "beta", "gamma"};

// There is no bounds check: i must be below n, and n must be 2 or 3, which axes_call() makes sure
// of.
const char *component_name(int32_t n, int32_t i) {
    return n == 2 ? kUniaxialNames[i] : kBiaxialNames[i];
}

// Seven significant digits hide the rounding of the conversion to nm, so 0.5893 times 1000 prints
// as 589.3. Infinities are spelled here because printf writes them differently.
std::string number(double v) {
    if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", v);
    return buf;
}

// A range as the hosts print it: both ends in um and in nm.
std::string range_text(double lo, double hi) {
    // The pair 0 and infinity stands for a range that was not stated. The range 0.4 to 0.7 gives
    // "0.4 to 0.7 µm (400 to 700 nm)".
    if (lo == 0.0 && std::isinf(hi)) return "any wavelength (no range stated)";
    return number(lo) + " to " + number(hi) + " \xC2\xB5m (" + number(lo * 1000.0) + " to " +
           number(hi * 1000.0) + " nm)";
}

// "from <range>", or "at any wavelength" when no range is stated.
std::string span_text(double lo, double hi) {
    if (lo == 0.0 && std::isinf(hi)) return "at any wavelength";
    return "from " + range_text(lo, hi);
}

// "ordinary and extraordinary" or "alpha, beta and gamma".
std::string all_names(int32_t n) {
    return n == 2 ? "ordinary and extraordinary" : "alpha, beta and gamma";
}

// The common range and the note on different ranges; false (message set)
// when the components have no wavelength in common. `what` is "page" or
// "material".
bool join_ranges(calvera_material_axes *a, const char *what) {
    // Needs at least one range, since the first one seeds the result; both callers add one for
    // each component before they call.
    const int32_t n = static_cast<int32_t>(a->ranges.size());
    double lo = a->ranges[0].first, hi = a->ranges[0].second;
    bool same = true;
    // The intersection takes the largest lower end and the smallest upper end: 0.4 to 1.0 and 0.5
    // to 2.0 give 0.5 to 1.0. Ranges count as the same only when both ends are exactly equal.
    for (const auto &r : a->ranges) {
        if (r.first > lo) lo = r.first;
        if (r.second < hi) hi = r.second;
        same = same && r == a->ranges[0];
    }
    // "the ordinary page is valid from A, the extraordinary page from B"
    // (and ", the gamma page from C").
    std::string each;
    // Built before the test because the error message and the note both quote it.
    for (int32_t i = 0; i < n; ++i) {
        const auto &r = a->ranges[static_cast<size_t>(i)];
        each += std::string(i == 0 ? "" : ", the ") + component_name(n, i) + " " + what +
                (i == 0 ? " is valid " : " ") + span_text(r.first, r.second);
    }
    // A single shared wavelength (hi equal to lo) is enough. Written as a negation, the test also
    // refuses a NaN that reached either end.
    if (!(hi >= lo)) {
        a->message =
            "the " + all_names(n) + " " + what + "s have no wavelength in common: the " + each;
        return false;
    }
    a->range[0] = lo;
    a->range[1] = hi;
    // Different ranges are no error: the material is made with the common range, and the note
    // tells the user what was cut.
    if (!same) {
        a->notes.push_back("the " + each + ": the " +
                           (n == 2 ? std::string("pair is valid where both are")
                                   : std::string("material is valid where all three are")) +
                           ", " + span_text(lo, hi));
    }
    return true;
}

// A note on measurement conditions that differ between the pages.
void compare_conditions(calvera_material_axes *a) {
    const int32_t n = static_cast<int32_t>(a->files.size());
    std::vector<std::string> keys;
    std::vector<std::vector<std::pair<std::string, std::string>>> pages(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        // With null pointers the call serves only to get the number of conditions; the loop then
        // fetches them one by one.
        const int32_t count =
            calvera_material_file_condition(a->files[static_cast<size_t>(i)], 0, nullptr, nullptr);
        for (int32_t c = 0; c < count; ++c) {
            const char *key = nullptr, *value = nullptr;
            calvera_material_file_condition(a->files[static_cast<size_t>(i)], c, &key, &value);
            pages[static_cast<size_t>(i)].emplace_back(key, value);
            // Each key is kept once, in the order of first appearance, so the note lists
            // conditions in the order of the pages.
            bool seen = false;
            for (const std::string &k : keys) seen = seen || k == key;
            if (!seen) keys.emplace_back(key);
        }
    }
    std::string differences;
    for (const std::string &key : keys) {
        std::vector<std::string> values;
        for (const auto &page : pages) {
            // A page without the key takes part as "not stated", so a condition given on one page
            // only shows up as a difference. If a page repeats a key, its last value counts.
            std::string v = "not stated";
            for (const auto &kv : page) {
                if (kv.first == key) v = kv.second;
            }
            values.push_back(v);
        }
        if (key == "direction") {
            // The ray or axis a page is of: it differs between the pages
            // by design. An o/e pair says so when a page names the other
            // ray.
            for (int32_t i = 0; n == 2 && i < n; ++i) {
                const std::string &v = values[static_cast<size_t>(i)];
                if (v != "not stated" && v != (i == 0 ? "o" : "e")) {
                    a->notes.push_back(std::string("the ") + component_name(n, i) +
                                       " page states direction " + v);
                }
            }
            // Keeps the direction out of the list of differing conditions, where it would appear
            // for nearly every correct pair.
            continue;
        }
        bool same = true;
        for (const std::string &v : values) same = same && v == values[0];
        if (same) continue;
        if (!differences.empty()) differences += "; ";
        // Gives entries such as "temperature 20 C (ordinary), 25 C (extraordinary)", joined by
        // semicolons.
        differences += key + " ";
        for (int32_t i = 0; i < n; ++i) {
            if (i > 0) differences += ", ";
            differences += values[static_cast<size_t>(i)] + " (" + component_name(n, i) + ")";
        }
    }
    if (!differences.empty()) {
        a->notes.push_back("the pages were measured in different conditions: " + differences);
    }
}

// Allocates the handle and runs `work` on it; every exception stops here.
template <class Work>
calvera_status axes_call(int32_t n_components, calvera_material_axes **out, Work work) {
    if (out == nullptr) return static_cast<calvera_status>(calvera::kBadArgument);
    *out = new (std::nothrow) calvera_material_axes();
    if (*out == nullptr) return static_cast<calvera_status>(calvera::kNoMemory);
    calvera_material_axes &a = **out;
    // Stands for a wrong component count, for work returning false and for exceptions other than
    // bad_alloc.
    int32_t status = calvera::kBadArgument;
    try {
        // Tested before work runs, because work indexes the name tables and the host's arrays with
        // this count.
        if (n_components != 2 && n_components != 3) {
            a.message =
                "a material of principal components has 2 (uniaxial: ordinary and "
                "extraordinary) or 3 (biaxial: alpha, beta and gamma), not " +
                std::to_string(n_components);
        } else if (work(&a)) {
            return static_cast<calvera_status>(calvera::kOk);
        }
    } catch (const std::bad_alloc &) {
        a.message = "not enough memory for the material";
        status = calvera::kNoMemory;
    } catch (const std::exception &e) {
        a.message = std::string("the material could not be made: ") + e.what();
    }
    // A failed handle keeps only its message and fault. The list must be emptied after the files
    // are freed, or the destructor would free them a second time.
    for (calvera_material_file *f : a.files) calvera_material_file_free(f);
    a.files.clear();
    a.ranges.clear();
    a.notes.clear();
    a.range[0] = a.range[1] = 0.0;
    return static_cast<calvera_status>(status);
}

// The accessors below go through this test, so a null or failed handle answers with zeros or null
// instead of partial results.
bool made(const calvera_material_axes *a) { return a != nullptr && a->message.empty(); }

}  // namespace

extern "C" {

CALVERA_API calvera_status calvera_material_axes_read(int32_t n_components,
                                                      const char *const *paths, const char *unit,
                                                      int32_t separator, int32_t options,
                                                      calvera_material_axes **axes) {
    return axes_call(n_components, axes, [&](calvera_material_axes *a) {
        if (paths == nullptr) {
            a->message = "'paths' is missing";
            return false;
        }
        // Stops at the first page that fails; later pages are not read.
        for (int32_t i = 0; i < n_components; ++i) {
            calvera_material_file *file = nullptr;
            const calvera_status s =
                calvera_material_file_read_options(paths[i], unit, separator, options, &file);
            // Without a file handle there is no message to pass on. The exception makes
            // axes_call() return the status for lack of memory.
            if (file == nullptr) throw std::bad_alloc();
            // Stored before the status is looked at, so that the handle of a page that failed is
            // freed along with the others. Its message is copied below, before that happens.
            a->files.push_back(file);
            if (s == CALVERA_NO_MEMORY) throw std::bad_alloc();
            if (s != CALVERA_OK) {
                a->fault = i;
                a->message = std::string("the ") + component_name(n_components, i) +
                             " page: " + calvera_material_file_message(file);
                return false;
            }
            double r[2];
            calvera_material_file_range(file, r);
            a->ranges.emplace_back(r[0], r[1]);
        }
        if (!join_ranges(a, "page")) return false;
        // Runs after the ranges are joined, so the note on ranges precedes those on conditions,
        // and pages without a common range are not compared.
        compare_conditions(a);
        return true;
    });
}

CALVERA_API calvera_status calvera_material_axes_join(int32_t n_components,
                                                      const calvera_material *components,
                                                      calvera_material_axes **axes) {
    return axes_call(n_components, axes, [&](calvera_material_axes *a) {
        if (components == nullptr) {
            a->message = "'components' is missing";
            return false;
        }
        for (int32_t i = 0; i < n_components; ++i) {
            const calvera_material &m = components[i];
            int32_t term = -1;
            // With zero wavelengths and null arrays nothing is computed; the call serves to check
            // the description and to learn which term is at fault.
            const calvera_status s =
                calvera_material_evaluate(&m, 0, nullptr, nullptr, nullptr, nullptr, &term);
            if (s != CALVERA_OK) {
                a->fault = i;
                a->message = std::string("the ") + component_name(n_components, i) +
                             " material is not a valid description (" +
                             (term >= 0 ? "term " + std::to_string(term + 1) + ": " : "") +
                             calvera_status_string(s) + ")";
                return false;
            }
            // Each term holds its low and high end at 2j and 2j + 1, and the component is valid
            // where all its terms are: 0.2 to 2.0 and 0.4 to 3.0 give 0.4 to 2.0. Terms that do
            // not overlap leave hi below lo, which join_ranges() then refuses.
            double lo = m.range_um[0], hi = m.range_um[1];
            for (int32_t j = 1; j < m.n_terms; ++j) {
                if (m.range_um[2 * j] > lo) lo = m.range_um[2 * j];
                if (m.range_um[2 * j + 1] < hi) hi = m.range_um[2 * j + 1];
            }
            a->ranges.emplace_back(lo, hi);
        }
        // No page handles exist on this path, so there are no conditions to compare.
        return join_ranges(a, "material");
    });
}

CALVERA_API void calvera_material_axes_free(calvera_material_axes *axes) { delete axes; }

// The text belongs to the handle and must not be used after the handle is freed.
CALVERA_API const char *calvera_material_axes_message(const calvera_material_axes *axes) {
    return axes == nullptr ? "" : axes->message.c_str();
}

CALVERA_API int32_t calvera_material_axes_fault(const calvera_material_axes *axes) {
    return axes == nullptr ? -1 : axes->fault;
}

CALVERA_API int32_t calvera_material_axes_components(const calvera_material_axes *axes) {
    return made(axes) ? static_cast<int32_t>(axes->ranges.size()) : 0;
}

// Writes two values in every case except a null range_um; a handle that was not made gives 0 and
// 0.
CALVERA_API void calvera_material_axes_range(const calvera_material_axes *axes, double *range_um) {
    if (range_um == nullptr) return;
    range_um[0] = made(axes) ? axes->range[0] : 0.0;
    range_um[1] = made(axes) ? axes->range[1] : 0.0;
}

CALVERA_API void calvera_material_axes_component_range(const calvera_material_axes *axes, int32_t i,
                                                       double *range_um) {
    if (range_um == nullptr) return;
    const bool there = made(axes) && i >= 0 && static_cast<size_t>(i) < axes->ranges.size();
    range_um[0] = there ? axes->ranges[static_cast<size_t>(i)].first : 0.0;
    range_um[1] = there ? axes->ranges[static_cast<size_t>(i)].second : 0.0;
}

// Returns the number of notes whatever i is, so a call with a null note just counts them. An index
// out of range leaves *note untouched.
CALVERA_API int32_t calvera_material_axes_note(const calvera_material_axes *axes, int32_t i,
                                               const char **note) {
    if (!made(axes)) return 0;
    if (i >= 0 && static_cast<size_t>(i) < axes->notes.size() && note != nullptr) {
        *note = axes->notes[static_cast<size_t>(i)].c_str();
    }
    return static_cast<int32_t>(axes->notes.size());
}

// The handle stays the owner: the caller must not free the returned file, nor use it after freeing
// the axes. A joined material gives null for every index.
CALVERA_API const calvera_material_file *calvera_material_axes_file(
    const calvera_material_axes *axes, int32_t i) {
    if (!made(axes) || i < 0 || static_cast<size_t>(i) >= axes->files.size()) return nullptr;
    return axes->files[static_cast<size_t>(i)];
}

}  // extern "C"
