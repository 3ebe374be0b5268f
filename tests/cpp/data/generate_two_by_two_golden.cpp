// Writes the golden outputs of the two-by-two solver to standard output as
// hex text: seeded random layers and stacks, mixed with the awkward values
// (absorbing, amplifying and metallic media, evanescent waves, axes within
// rounding of the normal or of the x-z plane, isotropic layers under the
// general rule, overflowing phase factors, grazing incidence, a negative
// incidence permittivity), each with the bits the library gives for them.
//
// Every number, input or output, is written as the 16 hex digits of its
// IEEE-754 bit pattern, so the file fixes inputs and results exactly and the
// comparison needs no parsing of decimal text. The pseudo-random numbers come
// from splitmix64 and are mapped to doubles by hand, so the same inputs come
// out on every platform and standard library.
//
// Regenerate with tests/cpp/data/generate_two_by_two_golden.sh (which builds
// this program from the two-by-two sources of the current tree).
//
// File format (one record per line, fields separated by single blanks):
//   calvera-2x2-golden 1
//   layer  theta phi eo.re eo.im ee.re ee.im d xi k0 | P (8 words) Q (8 words)
//   stack  n_layers n_angles wavelength            (counts in decimal)
//   l      d theta phi eo.re eo.im ee.re ee.im     (n_layers lines)
//   p      angle psi | jpp2 jsp2 jps2 jss2 jpp jsp jps jss (12 words)
//   end
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "calvera.h"

namespace {

const double kPi = 3.14159265358979323846;

struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1), 53 random bits.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
};

void word(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    std::printf(" %016llx", static_cast<unsigned long long>(bits));
}
void word(Complex z) {
    word(z.re);
    word(z.im);
}

struct Layer {
    double d, theta, phi;
    Complex eo, ee;
};

// Tilt: mostly anywhere, often on or near the rule (a) boundary.
double draw_theta(Random &r) {
    static const double special[] = {0.0,     1e-7, -1e-7,      2e-6,   1e-6,
                                     9.99e-7, kPi,  kPi - 1e-7, kPi / 2};
    if (r.chance(25)) return special[r.below(9)];
    return r.uniform(0.0, kPi);
}

// Azimuth: mostly anywhere, often near the rule (b) boundary.
double draw_phi(Random &r) {
    static const double special[] = {0.0, -0.0, 1e-7, -1e-7, 2e-6, kPi, -kPi, kPi / 2, 1e-6};
    if (r.chance(25)) return special[r.below(9)];
    return r.uniform(-kPi, kPi);
}

Complex draw_eps(Random &r) {
    const int kind = r.below(100);
    if (kind < 55) return Complex{r.uniform(1.0, 4.0), r.chance(50) ? 0.0 : r.uniform(0.0, 0.05)};
    if (kind < 65) return Complex{1.0, 0.0};                                     // air: evanescent
    if (kind < 72) return Complex{r.uniform(-20.0, -1.0), r.uniform(0.1, 3.0)};  // metal
    if (kind < 78) return Complex{r.uniform(1.0, 4.0), -0.0};  // lower side of the cut
    if (kind < 84) return Complex{r.uniform(1.0, 4.0), -r.uniform(0.0, 0.05)};  // gain
    if (kind < 90) return Complex{r.uniform(0.0, 0.5), r.uniform(0.0, 0.5)};    // small
    return Complex{r.uniform(1.0, 9.0), r.uniform(0.0, 2.0)};  // strongly absorbing
}

Layer draw_layer(Random &r) {
    Layer l;
    const int dk = r.below(100);
    l.d = dk < 10 ? 0.0 : dk < 16 ? r.uniform(40.0, 400.0) : r.uniform(0.0, 2.0);
    l.theta = draw_theta(r);
    l.phi = draw_phi(r);
    l.eo = draw_eps(r);
    const int ek = r.below(100);
    if (ek < 10) {
        l.ee = l.eo;  // isotropic
    } else if (ek < 20) {
        l.ee = draw_eps(r);
    } else {
        l.ee = Complex{l.eo.re + r.uniform(-0.5, 1.0), l.eo.im + r.uniform(0.0, 0.02)};
    }
    return l;
}

// A layer of a realistic stack: weakly absorbing or lossless dielectric
// (sometimes air, evanescent beyond the critical angle), finite thickness.
Layer draw_plain_layer(Random &r) {
    Layer l;
    l.d = r.chance(5) ? 0.0 : r.uniform(0.0, 2.0);
    l.theta = r.chance(10) ? draw_theta(r) : r.uniform(0.0, kPi);
    l.phi = r.chance(10) ? draw_phi(r) : r.uniform(-kPi, kPi);
    l.eo = r.chance(10) ? Complex{1.0, 0.0}
                        : Complex{r.uniform(1.0, 4.0), r.chance(50) ? 0.0 : r.uniform(0.0, 0.05)};
    l.ee = Complex{l.eo.re + r.uniform(-0.5, 1.0), l.eo.im + r.uniform(0.0, 0.02)};
    return l;
}

void layer_cases(Random &r, int count) {
    for (int k = 0; k < count; ++k) {
        const Layer l = draw_layer(r);
        const int xk = r.below(100);
        const double xi = xk < 10 ? 0.0 : xk < 20 ? r.uniform(2.0, 4.0) : r.uniform(0.0, 2.0);
        const double k0 = r.uniform(1.0, 30.0);
        Mat2 P, Q;
        _lien_2x2_layer(&P, &Q, l.theta, l.phi, l.eo, l.ee, l.d, xi, k0);
        std::printf("layer");
        word(l.theta);
        word(l.phi);
        word(l.eo);
        word(l.ee);
        word(l.d);
        word(xi);
        word(k0);
        std::printf(" |");
        for (const Complex &z : P.m) word(z);
        for (const Complex &z : Q.m) word(z);
        std::printf("\n");
    }
}

// One sweep: the stack, then per point the inputs and the twelve outputs.
void sweep_case(const std::vector<Layer> &layers, const std::vector<double> &angles,
                const std::vector<double> &psi, double wavelength) {
    const int32_t n = static_cast<int32_t>(layers.size());
    const int32_t N = static_cast<int32_t>(angles.size());
    std::vector<double> d, th, ph;
    std::vector<Complex> eo, ee;
    for (const Layer &l : layers) {
        d.push_back(l.d);
        th.push_back(l.theta);
        ph.push_back(l.phi);
        eo.push_back(l.eo);
        ee.push_back(l.ee);
    }
    std::vector<double> jpp2(N), jsp2(N), jps2(N), jss2(N);
    std::vector<Complex> jpp(N), jsp(N), jps(N), jss(N);
    lien_2x2_optics(jpp2.data(), jsp2.data(), jps2.data(), jss2.data(), jpp.data(), jsp.data(),
                    jps.data(), jss.data(), &N, angles.data(), psi.data(), &wavelength, &n,
                    d.data(), th.data(), ph.data(), eo.data(), ee.data());
    std::printf("stack %d %d", n, N);
    word(wavelength);
    std::printf("\n");
    for (const Layer &l : layers) {
        std::printf("l");
        word(l.d);
        word(l.theta);
        word(l.phi);
        word(l.eo);
        word(l.ee);
        std::printf("\n");
    }
    for (int32_t i = 0; i < N; ++i) {
        std::printf("p");
        word(angles[i]);
        word(psi[i]);
        std::printf(" |");
        word(jpp2[i]);
        word(jsp2[i]);
        word(jps2[i]);
        word(jss2[i]);
        word(jpp[i]);
        word(jsp[i]);
        word(jps[i]);
        word(jss[i]);
        std::printf("\n");
    }
}

void sweep_cases(Random &r, int count) {
    // Point counts around the sizes a blocked or chunked sweep would split at.
    static const int point_counts[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33};
    for (int k = 0; k < count; ++k) {
        const int n = k == 0 ? 0 : k % 7 == 0 ? 20 + r.below(20) : 1 + r.below(12);
        // Mostly well-behaved layers (with some evanescent and some near the
        // rule boundaries), plus at most one layer of any kind: one layer that
        // gives NaN spreads it through the whole stack and hides the rest.
        std::vector<Layer> layers;
        for (int j = 0; j < n; ++j) layers.push_back(draw_plain_layer(r));
        if (n > 0 && r.chance(40)) layers[r.below(n)] = draw_layer(r);
        // Every third stack is a film of few materials: runs of layers with
        // the same permittivities, often the same thickness too, as a
        // tilted or twisted film cut into sublayers is.
        if (k % 3 == 1)
            for (int j = 1; j < n; ++j)
                if (r.chance(70)) {
                    layers[j].eo = layers[j - 1].eo;
                    layers[j].ee = layers[j - 1].ee;
                    if (r.chance(60)) layers[j].d = layers[j - 1].d;
                }
        // Layer 0 sets the index of incidence: usually a glass-like real
        // permittivity, sometimes absorbing, once negative (NaN everywhere).
        if (n > 0) {
            if (k == 5)
                layers[0].eo = Complex{-2.0, 0.1};
            else if (r.chance(70))
                layers[0].eo = Complex{r.uniform(1.0, 3.0), 0.0};
        }
        const int N = point_counts[r.below(11)];
        std::vector<double> angles, psi;
        const int pk = r.below(3);  // psi: all distinct, in runs, or constant
        double run_psi = r.uniform(-kPi, kPi);
        for (int i = 0; i < N; ++i) {
            const int ak = r.below(100);
            double a = r.uniform(-1.55, 1.55);
            if (ak < 8)
                a = 0.0;
            else if (ak < 12)
                a = kPi / 2;
            else if (ak < 15)
                a = -kPi / 2;
            else if (ak < 20)
                a = r.uniform(1.5, 1.5707963);
            angles.push_back(a);
            if (pk == 0 || (pk == 1 && r.chance(30))) run_psi = r.uniform(-kPi, kPi);
            // Now and then an offset that turns one layer's azimuth to zero.
            if (n > 0 && r.chance(10)) run_psi = -layers[r.below(n)].phi;
            psi.push_back(run_psi);
        }
        const double wavelength = r.chance(80) ? r.uniform(0.3, 1.5) : r.uniform(0.01, 0.05);
        sweep_case(layers, angles, psi, wavelength);
    }
}

}  // namespace

int main() {
    Random r{0x2b2b2b2b20060001ULL};
    std::printf("calvera-2x2-golden 1\n");
    layer_cases(r, 120);
    sweep_cases(r, 30);
    std::printf("end\n");
    return 0;
}
