// The shared library's dynamic symbol table: exactly the names listed in
// exported_symbols.txt (the host entry points, the kernels and the calvera_
// functions) are defined and exported, unmangled, and nothing of the C++
// core leaks out.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> read_expected() {
    std::ifstream in(CALVERA_EXPECTED_SYMBOLS);
    std::set<std::string> names;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) names.insert(line);
    return names;
}

// Defined dynamic symbols of the shared library, from nm.
std::set<std::string> read_exported() {
    std::string cmd = std::string("nm -D --defined-only '") + CALVERA_SHARED_LIBRARY + "'";
    FILE *pipe = popen(cmd.c_str(), "r");
    std::set<std::string> names;
    if (!pipe) return names;
    char buf[1024];
    while (std::fgets(buf, sizeof buf, pipe)) {
        std::istringstream row(buf);
        std::string address, type, name;
        row >> address >> type >> name;
        if (name.empty()) continue;
        // Linker-provided section markers are not part of the interface.
        if (name == "_init" || name == "_fini" || name == "_edata" || name == "_end" ||
            name == "__bss_start")
            continue;
        names.insert(name);
    }
    pclose(pipe);
    return names;
}

TEST(Abi, ExportsExactlyTheListedSymbols) {
    const auto expected = read_expected();
    ASSERT_FALSE(expected.empty());
    const auto exported = read_exported();
    for (const auto &name : expected) EXPECT_TRUE(exported.count(name)) << "missing: " << name;
    for (const auto &name : exported) EXPECT_TRUE(expected.count(name)) << "unexpected: " << name;
}

}  // namespace
