// Shared pieces of the file readers' fuzz targets: the input written to a
// file of the process's own (readers take paths), and the properties every
// read must keep whatever the bytes: a status of 0 or CALVERA_BAD_ARGUMENT,
// a message exactly when refused, and a read material whose description the
// evaluator accepts and evaluates at its range's ends without a crash.
#ifndef CALVERA_FUZZ_FILE_READERS_SUPPORT_H
#define CALVERA_FUZZ_FILE_READERS_SUPPORT_H

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "calvera.h"

namespace calvera_fuzz {

inline void violated(const char *what) {
    std::fprintf(stderr, "PROPERTY VIOLATED: %s\n", what);
    std::abort();
}

// The input as a file; the same path for every input of this process.
inline std::string input_file(const char *target, const uint8_t *data, size_t size) {
    static const std::string path =
        "/tmp/calvera_fuzz_" + std::string(target) + "_" + std::to_string(getpid());
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) violated("cannot write the input file");
    if (size > 0 && std::fwrite(data, 1, size, f) != size) violated("short write");
    std::fclose(f);
    return path;
}

inline void check_material(const char *path, const char *unit, int32_t separator) {
    calvera_material_file *file = nullptr;
    const int32_t status = calvera_material_file_read(path, unit, separator, &file);
    if (file == nullptr) violated("no handle");
    const std::string message = calvera_material_file_message(file);
    if (status != 0 && status != 7) violated("status neither 0 nor 7");
    if ((status == 0) != message.empty()) violated("message present exactly when refused");
    const int32_t *model, *role, *offset;
    const double *params, *range_um;
    const int32_t n = calvera_material_file_terms(file, &model, &role, &offset, &params, &range_um);
    if (status != 0) {
        if (n != 0 || calvera_material_file_kind(file) != CALVERA_MATERIAL_FILE_NONE) {
            violated("a refused file hands out terms");
        }
        calvera_material_file_free(file);
        return;
    }
    if (n < 1 || n > 2) violated("a read file has one or two terms");
    double range[2];
    calvera_material_file_range(file, range);
    if (!(range[0] <= range[1]) || !(range[0] > 0)) violated("range not positive and ordered");
    const double at[3] = {range[0], 0.5 * (range[0] + range[1]), range[1]};
    calvera_material material;
    if (calvera_material_file_material(file, &material) != n) violated("material and terms differ");
    calvera_complex eps[3], index[3];
    int32_t st[3], fault = 99;
    const calvera_status s = calvera_material_evaluate(&material, 3, at, eps, index, st, &fault);
    if (s == CALVERA_BAD_ARGUMENT || fault != -1)
        violated("the evaluator refuses a read description");
    for (int i = 0; i < 3; ++i) {
        if (st[i] == CALVERA_OUT_OF_RANGE)
            violated("a wavelength of the stated range is outside it");
    }
    const int32_t notes = calvera_material_file_note(file, 0, nullptr);
    for (int32_t i = 0; i < notes; ++i) {
        const char *note = nullptr;
        calvera_material_file_note(file, i, &note);
        if (note == nullptr || *note == 0) violated("an empty note");
    }
    calvera_material_file_free(file);
}

}  // namespace calvera_fuzz

#endif
