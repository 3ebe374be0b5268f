// u conj(v), the product every polarimetric quantity is built from (the
// entries of coherency and Mueller matrices, the phase of an amplitude
// ratio), written out on the parts: (ur vr + ui vi) + i (ui vr - ur vi).
#ifndef CALVERA_POLARIMETRY_CONJUGATE_PRODUCT_H
#define CALVERA_POLARIMETRY_CONJUGATE_PRODUCT_H

#include "calvera.h"

namespace calvera {
namespace polarimetry {

inline Complex times_conj(Complex u, Complex v) {
    return Complex{u.re * v.re + u.im * v.im, u.im * v.re - u.re * v.im};
}

}  // namespace polarimetry
}  // namespace calvera

#endif
