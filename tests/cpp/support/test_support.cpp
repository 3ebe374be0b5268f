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
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool same_bits(Complex a, Complex b) { return same_bits(a.re, b.re) && same_bits(a.im, b.im); }

StdoutCapture::StdoutCapture() = default;

StdoutCapture::~StdoutCapture() {
    if (active_) stop();
}

void StdoutCapture::start() {
    std::fflush(stdout);
    char name[] = "/tmp/calvera_stdout_XXXXXX";
    file_fd_ = mkstemp(name);
    if (file_fd_ < 0) throw std::runtime_error("mkstemp failed");
    unlink(name);
    saved_fd_ = dup(1);
    dup2(file_fd_, 1);
    active_ = true;
}

std::string StdoutCapture::stop() {
    std::fflush(stdout);
    dup2(saved_fd_, 1);
    close(saved_fd_);
    active_ = false;
    std::string out;
    lseek(file_fd_, 0, SEEK_SET);
    char buf[4096];
    ssize_t got;
    while ((got = read(file_fd_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(got));
    close(file_fd_);
    return out;
}

}  // namespace calvera_test
