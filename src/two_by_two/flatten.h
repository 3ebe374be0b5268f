// CALVERA_FLATTEN asks the compiler to inline every call inside a function
// (the layer arithmetic, complex products and quotients included). The
// two-by-two stack product and sweep loops use it: without it the compiler
// stops at its size limits and spills every register around each call.
// Inlining changes no bit (no contraction, no fast-math).
#ifndef CALVERA_TWO_BY_TWO_FLATTEN_H
#define CALVERA_TWO_BY_TWO_FLATTEN_H

#if defined(__GNUC__) || defined(__clang__)
#define CALVERA_FLATTEN __attribute__((flatten))
#else
#define CALVERA_FLATTEN
#endif

#endif
