// Fuzz target: the CSV readers through calvera_material_file_read (a
// material table in nm, with the separator detected) and
// calvera_measurements_read (angles in degrees unless the header says
// otherwise). The input is the file's bytes; the seeds are the CSV
// fixtures of both readers. Properties: those of file_readers_support.h
// for the material, and for the measurements: a status of 0 or 7 with a
// message exactly when refused; accepted data have wavelength and angle
// first, rows on increasing lines, finite values, positive wavelengths and
// angles of incidence in [0, 90) degrees.
#include "file_readers_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using calvera_fuzz::violated;
    const std::string path = calvera_fuzz::input_file("csv", data, size);
    calvera_fuzz::check_material(path.c_str(), "nm", CALVERA_SEPARATOR_DETECT);

    calvera_measurements *m = nullptr;
    const int32_t status = calvera_measurements_read(path.c_str(), 0, nullptr, "deg", &m);
    if (m == nullptr) violated("no handle");
    const std::string message = calvera_measurements_message(m);
    if (status != 0 && status != 7) violated("status neither 0 nor 7");
    if ((status == 0) != message.empty()) violated("message present exactly when refused");
    const int32_t columns = calvera_measurements_columns(m);
    const int32_t rows = calvera_measurements_rows(m);
    if (status == 0) {
        if (columns < 3 || rows < 1) violated("a read file has its columns and rows");
        if (std::string(calvera_measurements_column_name(m, 0)) != "wavelength" ||
            std::string(calvera_measurements_column_name(m, 1)) != "angle") {
            violated("wavelength and angle come first");
        }
        const int32_t *lines = calvera_measurements_lines(m);
        for (int32_t i = 1; i < rows; ++i) {
            if (lines[i] <= lines[i - 1]) violated("row lines not increasing");
        }
        const double *wavelength = calvera_measurements_column(m, 0);
        const double *angle = calvera_measurements_column(m, 1);
        for (int32_t i = 0; i < rows; ++i) {
            if (!(wavelength[i] > 0)) violated("a wavelength that is not positive");
            if (!(angle[i] >= 0 && angle[i] < 90)) violated("an angle outside [0, 90)");
        }
        for (int32_t j = 0; j < columns; ++j) {
            const double *v = calvera_measurements_column(m, j);
            for (int32_t i = 0; i < rows; ++i) {
                if (!std::isfinite(v[i])) violated("a value that is not finite");
            }
        }
    } else if (rows != 0 || columns != 0 || calvera_measurements_lines(m) != nullptr) {
        violated("a refused file hands out rows");
    }
    calvera_measurements_free(m);
    return 0;
}
