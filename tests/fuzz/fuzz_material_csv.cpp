// Fuzz target: the CSV readers through calvera_material_file_read (a
// material table in nm, with the separator detected) and
// calvera_measurement_file_read. The input is the file's bytes; the seeds
// are the CSV fixtures of both readers. Properties: those of
// file_readers_support.h for the material, and for the measurements: a
// status of 0 or 7 with a message exactly when refused; a read file has
// rows, finite values in every column, and strictly increasing lines after
// its header line.
#include "file_readers_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using calvera_fuzz::violated;
    const std::string path = calvera_fuzz::input_file("csv", data, size);
    calvera_fuzz::check_material(path.c_str(), "nm", CALVERA_SEPARATOR_DETECT);

    calvera_measurement_file *file = nullptr;
    const int32_t status = calvera_measurement_file_read(path.c_str(), 0, &file);
    if (file == nullptr) violated("no handle");
    const std::string message = calvera_measurement_file_message(file);
    if (status != 0 && status != 7) violated("status neither 0 nor 7");
    if ((status == 0) != message.empty()) violated("message present exactly when refused");
    const int32_t columns = calvera_measurement_file_columns(file);
    const int32_t rows = calvera_measurement_file_rows(file);
    if (status == 0) {
        if (columns < 1 || rows < 1) violated("a read file has columns and rows");
        const int32_t *lines = calvera_measurement_file_lines(file);
        int32_t previous = calvera_measurement_file_header_line(file);
        for (int32_t i = 0; i < rows; ++i) {
            if (lines[i] <= previous) violated("row lines not increasing");
            previous = lines[i];
        }
        for (int32_t j = 0; j < columns; ++j) {
            const double *v = calvera_measurement_file_column(file, j);
            for (int32_t i = 0; i < rows; ++i) {
                if (!std::isfinite(v[i])) violated("a value that is not finite");
            }
        }
    } else if (rows != 0 || calvera_measurement_file_lines(file) != nullptr) {
        violated("a refused file hands out rows");
    }
    calvera_measurement_file_free(file);
    return 0;
}
