// Per-point outcome codes of the field and absorption routines and their C
// entry points. A larger code is a worse outcome, so the status of a whole
// call is the largest code of its points.
#ifndef CALVERA_FIELDS_STATUS_H
#define CALVERA_FIELDS_STATUS_H

#include <cstdint>

namespace calvera {
namespace fields {

enum FieldsStatus : int32_t {
    kFieldsComputed = 0,
    // The mode amplitudes have no solution at this point: a medium's mode
    // matrix has a zero row, or an interface couples no forward wave
    // through (a singular 2x2 block), or the arithmetic overflowed. The
    // point's outputs are NaN.
    kFieldsSingular = 1,
    // Working memory could not be allocated: nothing computed, every output
    // NaN.
    kFieldsNoMemory = 2,
    // Fewer than one layer: nothing read, every output NaN.
    kFieldsNoStack = 3,
    // An input outside its domain: a non-finite layer value, angle, offset,
    // depth or polarisation, a wavelength that is not positive, a negative
    // thickness, an incidence medium with Re eps_o <= 0, a forward wave of
    // the incidence medium with no component along its p or s direction,
    // or (for power fractions) an incident wave that carries no power into
    // the stack. The point's outputs are NaN.
    kFieldsBadInput = 4,
};

}  // namespace fields
}  // namespace calvera

#endif
