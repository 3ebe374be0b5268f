// Several quotients by one denominator, in the recovering arithmetic of the
// two-by-two solver. Smith's division first scales the denominator
// (r = the smaller part over the larger, s = larger + smaller * r); that
// scaling depends on the denominator alone, so it is formed once and reused.
// recovering::div(p, d) is itself divide(p, make_divisor(d)).
#ifndef CALVERA_TWO_BY_TWO_SHARED_DIVISOR_H
#define CALVERA_TWO_BY_TWO_SHARED_DIVISOR_H

#include <cmath>

#include "calvera.h"
#include "common/complex_recovering.h"

namespace calvera {
namespace two_by_two {

// The prepared divisor is the recovering arithmetic's own.
using recovering::divide;
using recovering::Divisor;
using recovering::make_divisor;

}  // namespace two_by_two
}  // namespace calvera

#endif
