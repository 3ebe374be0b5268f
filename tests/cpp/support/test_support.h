// Small helpers shared by the test suites: bit-exact comparison of doubles
// (any NaN equal to any NaN), complex literals and capture of the bytes a
// routine writes to standard output.
#ifndef CALVERA_TEST_SUPPORT_H
#define CALVERA_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "calvera.h"

namespace calvera_test {

// True when a and b have the same bits, or are both NaN.
bool same_bits(double a, double b);
bool same_bits(Complex a, Complex b);

inline Complex C(double re, double im = 0.0) { return Complex{re, im}; }

// The per-layer arrays of a stack as the four-by-four entry points take
// them, built layer by layer.
struct LayerArrays {
    std::vector<Complex> eps_o, eps_e;
    std::vector<double> phi, theta, thickness;
    int32_t n() const { return static_cast<int32_t>(eps_o.size()); }
    void add(Complex eo, Complex ee, double th, double ph, double d) {
        eps_o.push_back(eo);
        eps_e.push_back(ee);
        theta.push_back(th);
        phi.push_back(ph);
        thickness.push_back(d);
    }
};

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
