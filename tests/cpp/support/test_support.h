// Small helpers shared by the test suites: bit-exact comparison of doubles
// (any NaN equal to any NaN), complex literals and capture of the bytes a
// routine writes to standard output.
#ifndef CALVERA_TEST_SUPPORT_H
#define CALVERA_TEST_SUPPORT_H

#include <string>

#include "calvera.h"

namespace calvera_test {

// True when a and b have the same bits, or are both NaN.
bool same_bits(double a, double b);
bool same_bits(Complex a, Complex b);

inline Complex C(double re, double im = 0.0) { return Complex{re, im}; }

// Redirects file descriptor 1 (and the C stdout stream) into a temporary
// file between start() and stop(); stop() returns every byte written.
class StdoutCapture {
  public:
    StdoutCapture();
    ~StdoutCapture();
    void start();
    std::string stop();

  private:
    int saved_fd_ = -1;
    int file_fd_ = -1;
    bool active_ = false;
};

}  // namespace calvera_test

#endif
