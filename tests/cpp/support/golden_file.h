// Golden files: the bits the library gave once on a fixed set of cases, kept
// under tests/cpp/data and compared exactly ever since, so that a change made
// for speed or structure that alters a single result is caught.
//
// Every golden suite works the same way. It can produce the whole text of its
// file from the library as it is now, and it reads the recorded text through
// golden_file_text(). Normally that only reads the file. With the
// environment variable CALVERA_WRITE_GOLDEN=1 it first writes the file anew
// from the present library, so the suite's comparisons then judge the new
// file. Do that only when a change of results is intended and understood,
// from a RelWithDebInfo or Release tree, running each golden suite once:
//   CALVERA_WRITE_GOLDEN=1 <tree>/tests/cpp/test_two_by_two_golden
//   CALVERA_WRITE_GOLDEN=1 <tree>/tests/cpp/test_four_by_four_golden
// then review `git diff tests/cpp/data`.
#ifndef CALVERA_TEST_GOLDEN_FILE_H
#define CALVERA_TEST_GOLDEN_FILE_H

#include <functional>
#include <string>

namespace calvera_test {

// Path of the data file name (for example "two_by_two_golden.txt").
std::string golden_file_path(const std::string &name);

// True when CALVERA_WRITE_GOLDEN is set to 1.
bool golden_rewrite_requested();

// The text of the golden file name. When a rewrite is requested, make_text()
// is first written over the file, once per process, through a temporary file
// and a rename, so that a concurrent reader sees the old or the new file,
// never part of one. An unreadable file gives an empty string.
std::string golden_file_text(const std::string &name,
                             const std::function<std::string()> &make_text);

}  // namespace calvera_test

#endif
