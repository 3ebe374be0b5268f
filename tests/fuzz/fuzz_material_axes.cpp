// Fuzz target: materials of principal components read from pages
// (calvera_material_axes_read). The input is one page, read as the
// extraordinary page of a uniaxial pair and as the beta page of a biaxial
// triple beside fixed pages of known ranges. Properties, whatever the bytes:
// a status of 0 or CALVERA_BAD_ARGUMENT and a message exactly when refused;
// a refusal hands out nothing, and names the input's component when the
// input alone is refused, or says that the pages have no wavelength in
// common when it is read; a material made is valid over the intersection of
// its components' ranges, each component's file is the page as read alone,
// and its notes are non-empty.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "file_readers_support.h"

namespace {

// Fixed companions: a formula stated for 0.3-1.2 um and a table of n from
// 0.4 to 2.0 um.
const char kFormulaPage[] =
    "REFERENCES: fuzz companion\nCONDITIONS:\n    temperature: 293\nDATA:\n"
    "  - type: formula 1\n    wavelength_range: 0.3 1.2\n"
    "    coefficients: 0 0.6961663 0.0684043 0.4079426 0.1162414 0.8974794 9.896161\n";
const char kTablePage[] =
    "REFERENCES: fuzz companion\nDATA:\n  - type: tabulated n\n    data: |\n"
    "        0.4 1.6\n        1.0 1.58\n        2.0 1.57\n";

// A companion page in a file of its own (input_file keeps one path per
// process, for the input).
std::string companion(const char *name, const char *text) {
    const std::string path =
        "/tmp/calvera_fuzz_" + std::string(name) + "_" + std::to_string(getpid());
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) calvera_fuzz::violated("cannot write a companion page");
    if (std::fwrite(text, 1, std::strlen(text), f) != std::strlen(text))
        calvera_fuzz::violated("short write");
    std::fclose(f);
    return path;
}

void check_axes(const std::vector<std::string> &paths, int32_t input) {
    const int32_t n = static_cast<int32_t>(paths.size());
    const char *p[3];
    for (int32_t i = 0; i < n; ++i) p[i] = paths[static_cast<size_t>(i)].c_str();
    calvera_material_axes *axes = nullptr;
    const int32_t status = calvera_material_axes_read(n, p, nullptr, 0, 0, &axes);
    if (axes == nullptr) calvera_fuzz::violated("no handle");
    const std::string message = calvera_material_axes_message(axes);
    if (status != 0 && status != 7) calvera_fuzz::violated("status neither 0 nor 7");
    if ((status == 0) != message.empty()) calvera_fuzz::violated("message exactly when refused");
    calvera_material_file *alone = nullptr;
    const int32_t alone_status = calvera_material_file_read(p[input], nullptr, 0, &alone);
    if (status != 0) {
        if (calvera_material_axes_components(axes) != 0 ||
            calvera_material_axes_file(axes, 0) != nullptr ||
            calvera_material_axes_note(axes, 0, nullptr) != 0) {
            calvera_fuzz::violated("a refused material hands out components");
        }
        const int32_t fault = calvera_material_axes_fault(axes);
        if (alone_status != 0 && fault != input) calvera_fuzz::violated("the fault is not named");
        if (alone_status == 0 &&
            (fault != -1 || message.find("no wavelength in common") == std::string::npos)) {
            calvera_fuzz::violated("a readable page refused for another reason than its range");
        }
    } else {
        if (alone_status != 0) calvera_fuzz::violated("a page refused alone is read in a pair");
        if (calvera_material_axes_components(axes) != n) calvera_fuzz::violated("components");
        if (calvera_material_axes_fault(axes) != -1) calvera_fuzz::violated("fault on success");
        double common[2], lo = 0.0, hi = INFINITY;
        calvera_material_axes_range(axes, common);
        for (int32_t i = 0; i < n; ++i) {
            double r[2], f[2];
            calvera_material_axes_component_range(axes, i, r);
            calvera_material_file_range(calvera_material_axes_file(axes, i), f);
            if (r[0] != f[0] || r[1] != f[1]) calvera_fuzz::violated("component range");
            lo = r[0] > lo ? r[0] : lo;
            hi = r[1] < hi ? r[1] : hi;
        }
        double a[2];
        calvera_material_file_range(alone, a);
        double in[2];
        calvera_material_axes_component_range(axes, input, in);
        if (a[0] != in[0] || a[1] != in[1]) calvera_fuzz::violated("the input read otherwise");
        if (common[0] != lo || common[1] != hi || !(lo <= hi))
            calvera_fuzz::violated("the common range is not the intersection");
        const int32_t notes = calvera_material_axes_note(axes, 0, nullptr);
        for (int32_t i = 0; i < notes; ++i) {
            const char *note = nullptr;
            calvera_material_axes_note(axes, i, &note);
            if (note == nullptr || *note == 0) calvera_fuzz::violated("an empty note");
        }
    }
    calvera_material_file_free(alone);
    calvera_material_axes_free(axes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string formula = companion("axes_formula", kFormulaPage);
    static const std::string table = companion("axes_table", kTablePage);
    const std::string path = calvera_fuzz::input_file("axes", data, size);
    check_axes({formula, path}, 1);
    check_axes({formula, path, table}, 1);
    return 0;
}
