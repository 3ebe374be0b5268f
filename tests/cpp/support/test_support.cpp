/*
 * Compares doubles and complex numbers by their bits, and captures a C stream by pointing its
 * descriptor at a temporary file. start() saves the original descriptor, written_so_far() reads
 * the file back, and stop() flushes, reads and restores. A stop() without a start(), or a second
 * start() in a row, throws.
 */
#include "test_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace calvera_test {

bool same_bits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    // Unlike ==, memcmp tells 0.0 from -0.0.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool same_bits(Complex a, Complex b) { return same_bits(a.re, b.re) && same_bits(a.im, b.im); }

OutputCapture::OutputCapture(std::FILE *stream) : stream_(stream), fd_(fileno(stream)) {}

OutputCapture::~OutputCapture() {
    if (active_) stop();
}

void OutputCapture::start() {
    if (active_) throw std::logic_error("capture already started");
    std::fflush(stream_);
    char name[] = "/tmp/calvera_output_XXXXXX";
    file_fd_ = mkstemp(name);
    if (file_fd_ < 0) throw std::runtime_error("mkstemp failed");
    // The open descriptors keep the nameless file alive until they are closed.
    unlink(name);
    saved_fd_ = dup(fd_);
    if (saved_fd_ < 0 || dup2(file_fd_, fd_) < 0) {
        if (saved_fd_ >= 0) close(saved_fd_);
        close(file_fd_);
        throw std::runtime_error("cannot redirect the descriptor");
    }
    active_ = true;
}

std::string OutputCapture::written_so_far() const {
    std::string out;
    if (!active_) return out;
    char buf[4096];
    off_t at = 0;
    ssize_t got;
    // pread leaves the file offset alone; fd_ shares it, so writing goes on at the end.
    while ((got = pread(file_fd_, buf, sizeof buf, at)) > 0) {
        out.append(buf, static_cast<size_t>(got));
        at += got;
    }
    return out;
}

std::string OutputCapture::stop() {
    if (!active_) throw std::logic_error("capture not started");
    std::fflush(stream_);
    std::string out = written_so_far();
    dup2(saved_fd_, fd_);
    close(saved_fd_);
    close(file_fd_);
    active_ = false;
    return out;
}

}  // namespace calvera_test
