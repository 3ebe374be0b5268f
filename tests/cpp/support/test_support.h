// Small helpers shared by the test suites: bit-exact comparison of doubles
// (any NaN equal to any NaN), complex literals, the per-layer arrays of a
// stack, and capture of the bytes a routine writes to standard output or
// standard error.
#ifndef CALVERA_TEST_SUPPORT_H
#define CALVERA_TEST_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "calvera.h"

namespace calvera_test {

constexpr double kPi = 3.14159265358979323846;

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

// Redirects the file descriptor of a C stream (and so the stream itself)
// into a temporary file between start() and stop(); stop() returns every
// byte written meanwhile. start() and stop() flush the stream, so output
// still waiting in its buffer is counted where it belongs. The capture can
// be started again after stop().
class OutputCapture {
  public:
    explicit OutputCapture(std::FILE *stream);
    ~OutputCapture();
    OutputCapture(const OutputCapture &) = delete;
    OutputCapture &operator=(const OutputCapture &) = delete;
    void start();
    std::string stop();
    // The bytes that have reached the descriptor so far, without flushing
    // the stream first: what a routine has pushed out by itself, as opposed
    // to what still waits in the stream's buffer.
    std::string written_so_far() const;

  private:
    std::FILE *stream_;
    int fd_;
    int saved_fd_ = -1;
    int file_fd_ = -1;
    bool active_ = false;
};

// Standard output (descriptor 1 and stdout), where the library's diagnostic
// lines go.
class StdoutCapture : public OutputCapture {
  public:
    StdoutCapture() : OutputCapture(stdout) {}
};

// Standard error (descriptor 2 and stderr), where a BLAS complains.
class StderrCapture : public OutputCapture {
  public:
    StderrCapture() : OutputCapture(stderr) {}
};

}  // namespace calvera_test

#endif
