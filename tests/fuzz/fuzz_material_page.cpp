// Fuzz target: the refractiveindex.info page reader (YAML) through
// calvera_material_file_read. The input is the file's bytes; the seeds are
// the shipped pages and the broken fixtures. Properties: see
// file_readers_support.h; besides, no input takes more than libFuzzer's
// timeout (nesting and node limits bound the work).
#include "file_readers_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = calvera_fuzz::input_file("page", data, size);
    calvera_fuzz::check_material(path.c_str(), nullptr, CALVERA_SEPARATOR_DETECT);
    return 0;
}
