/*
 * Reads recorded test data from disk and, on request, first replaces it with freshly made text.
 * Both cases end in the same read, so a caller gets what the disk holds, not the string just made.
 */
#include "golden_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace calvera_test {

std::string golden_file_path(const std::string &name) {
    return std::string(CALVERA_TEST_DATA_DIR) + "/" + name;
}

bool golden_rewrite_requested() {
    const char *value = std::getenv("CALVERA_WRITE_GOLDEN");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

namespace {

void write_file(const std::string &path, const std::string &text) {
    // The temporary sits beside its target because rename cannot cross file systems; the process
    // id keeps concurrent writers apart.
    const std::string temporary = path + ".new." + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushing pushes buffered bytes out, so a full disk shows in the stream state before the
        // rename.
        out.flush();
        if (!out) throw std::runtime_error("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw std::runtime_error("cannot replace " + path);
    }
    std::fprintf(stderr, "rewrote %s\n", path.c_str());
}

}  // namespace

std::string golden_file_text(const std::string &name,
                             const std::function<std::string()> &make_text) {
    const std::string path = golden_file_path(name);
    // Once per process: several tests of a suite read the same file.
    static std::set<std::string> rewritten;
    // The request is tested first, so a path is recorded only when rewriting.
    if (golden_rewrite_requested() && rewritten.insert(path).second) write_file(path, make_text());
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace calvera_test
