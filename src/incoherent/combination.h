// The intensity-level arithmetic of stacks with incoherent layers, shared by
// the uniaxial stacks (stack.h) and the stacks of general layers
// (tensor_stack.h): Mueller matrices of coherent parts in the mode bases of
// the media on either side, the crossing of an incoherent layer, and the
// closed-form sums of the passes back and forth through it.
//
// Every Mueller matrix here is 16 doubles, column by column, and acts on
// Stokes vectors of the mode amplitudes of a medium (slot 0 and slot 1 of
// the forward or of the backward pair), whatever the normalisation of those
// modes: the conversion to units of power happens once, at the outer media
// (flux_scaling).
#ifndef CALVERA_INCOHERENT_COMBINATION_H
#define CALVERA_INCOHERENT_COMBINATION_H

#include "calvera.h"

namespace calvera {
namespace incoherent {

// 4x4 real matrices, column by column: c = a b, and d = a b c.
void product(const double *a, const double *b, double *c);
void product3(const double *a, const double *b, const double *c, double *d);

// The Mueller matrix of the diagonal Jones matrix diag(u0, u1).
void diagonal_mueller(Complex u0, Complex u1, double *m);

// The Mueller matrix of crossing an incoherent layer of thickness d (in
// units of 1 / k0) by the waves of normal wave numbers q0, q1 (slots 0 and
// 1, units of k0): forward waves gain exp(i q d), backward ones
// exp(-i q d). Two waves whose q agree to a relative 1e-9 keep their
// coherence (the diagonal Jones matrix's Mueller matrix); otherwise only
// their intensities pass (the retardation averaged out).
void crossing(Complex q0, Complex q1, double d, bool backward, double *m);

// The four Mueller matrices of a part of the stack: reflection and
// transmission for light from the front (f) and from the back (b).
struct Part {
    double Rf[16], Tf[16], Rb[16], Tb[16];
};

// The crossings of one incoherent layer by its forward and backward waves.
struct Crossing {
    double forward[16], backward[16];
};

// front := front + layer + back, by the closed-form sums of the passes;
// front.Rb and front.Tb are formed only with need_back_side. False when a
// sum is singular.
bool combine(Part &front, const Crossing &layer, const Part &back, bool need_back_side);

// The Mueller matrix of diag(sqrt(w0), sqrt(w1)) (or of its inverse), w the
// flux per unit squared amplitude of each slot's wave (negative values
// taken as 0).
void flux_scaling(double w0, double w1, bool inverse, double *m);

}  // namespace incoherent
}  // namespace calvera

#endif
