/*
 * Calvera: the types every public function shares.
 *
 * The export macro, the version of the library, the complex number and
 * stack types, and the one status vocabulary of the public entry points.
 * Valid C (C99 and later) and C++. docs/api.md states the decisions every
 * public function follows (argument order, layouts, the failure rule,
 * threads).
 */
#ifndef CALVERA_TYPES_H
#define CALVERA_TYPES_H

#include <stdint.h>

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(CALVERA_BUILDING)
#define CALVERA_API __declspec(dllexport)
#elif defined(CALVERA_STATIC)
#define CALVERA_API
#else
#define CALVERA_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define CALVERA_API __attribute__((visibility("default")))
#else
#define CALVERA_API
#endif

/* The release of these headers. calvera_version() gives the release of the
 * library actually loaded, MAJOR * 10000 + MINOR * 100 + PATCH, so that a
 * host can compare the two. */
#define CALVERA_VERSION_MAJOR 0
#define CALVERA_VERSION_MINOR 2
#define CALVERA_VERSION_PATCH 0
#define CALVERA_VERSION \
    (CALVERA_VERSION_MAJOR * 10000 + CALVERA_VERSION_MINOR * 100 + CALVERA_VERSION_PATCH)

/* A check of the layout at compile time: static_assert in C++,
 * _Static_assert in C11, an array of negative size otherwise (C99). */
#if defined(__cplusplus)
#define CALVERA_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define CALVERA_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define CALVERA_STATIC_ASSERT_JOIN2(a, b) a##b
#define CALVERA_STATIC_ASSERT_JOIN(a, b) CALVERA_STATIC_ASSERT_JOIN2(a, b)
#define CALVERA_STATIC_ASSERT(cond, msg) \
    typedef char CALVERA_STATIC_ASSERT_JOIN(calvera_static_assert_, __LINE__)[(cond) ? 1 : -1]
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A complex number: two IEEE-754 doubles, real part first (the layout of
 * C99 double _Complex, std::complex<double>, numpy complex128 and R's
 * Rcomplex). */
typedef struct calvera_complex {
    double re;
    double im;
} calvera_complex;

CALVERA_STATIC_ASSERT(sizeof(calvera_complex) == 16, "calvera_complex must be two doubles");

/* A planar stack of uniaxial layers. Layer 0 is the medium of incidence,
 * the last layer the exit medium, the layers between them films in the
 * order light crosses them. The optic axis of a layer with tilt theta and
 * azimuth phi, at a sweep point of azimuth offset a, is
 * (sin theta sin(phi + a), -sin theta cos(phi + a), cos theta) in the frame
 * z along the normal into the stack, x-z the plane of incidence. An
 * isotropic layer has eps_e equal to eps_o (its axis is then not used).
 *
 * Permittivities come in n_sets sets of n_layers values, layer fastest:
 * layer j of set s at eps_o[s * n_layers + j]. One set serves every
 * wavelength; otherwise set w belongs to wavelength w of the call (or to
 * node w of a spectral average). Angles in radians; thicknesses in the
 * length unit of the call's wavelengths (the two outer media's are not
 * read). coherent is NULL when every layer is coherent, else n_layers flags,
 * 1 coherent and 0 incoherent (only the inner layers' flags mean anything,
 * but every flag must be 0 or 1).
 *
 * The library checks a stack once in every entry point that takes it:
 * n_layers >= 1, n_sets 1 or the count the function states, no array NULL
 * (but coherent), every permittivity, tilt and azimuth finite, every inner
 * thickness finite and >= 0, Re eps_o of the medium of incidence > 0 in
 * every set (so that the incident wave propagates), every flag 0 or 1. A
 * stack that fails gives CALVERA_BAD_STACK for the whole call. */
typedef struct calvera_stack {
    int32_t n_layers;
    int32_t n_sets;
    const calvera_complex *eps_o;
    const calvera_complex *eps_e;
    const double *theta;
    const double *phi;
    const double *thickness;
    const int32_t *coherent;
} calvera_stack;

/* The outcome of a public function, and of each entry of its results. A
 * larger code is a worse outcome: a function returns the largest status of
 * its entries. Every output of an entry whose status is not CALVERA_OK is
 * NaN (both parts of a complex value); codes 6 to 8 concern the whole call
 * and are written to every entry. */
typedef enum calvera_status {
    CALVERA_OK = 0,           /* computed */
    CALVERA_SINGULAR = 1,     /* no solution at this entry: a singular matrix, overflow */
    CALVERA_NO_LIGHT = 2,     /* nothing to divide by: no incident flux, m11 = 0, S0 = 0 */
    CALVERA_OUT_OF_RANGE = 3, /* a wavelength outside a material's stated range */
    CALVERA_NOT_FINITE = 4,   /* an input value NaN or infinite, or a model pole */
    CALVERA_BAD_VALUE = 5,    /* an input outside its physical domain at this entry */
    CALVERA_BAD_STACK = 6,    /* the stack is not valid: nothing computed */
    CALVERA_BAD_ARGUMENT = 7, /* an argument outside its values: nothing computed */
    CALVERA_NO_MEMORY = 8     /* working memory not allocated: nothing computed */
} calvera_status;

/* MAJOR * 10000 + MINOR * 100 + PATCH of the library loaded. */
CALVERA_API int32_t calvera_version(void);

/* A constant English sentence for a status code ("unknown status" for a
 * code outside the enum). Never NULL; the string is never freed. */
CALVERA_API const char *calvera_status_string(int32_t status);

/* Judges a stack by the rules above, as every entry point that takes it
 * does, and says which rule it breaks: returns CALVERA_OK, or
 * CALVERA_BAD_STACK with the first rule broken in *layer (from 0; -1 when
 * the rule concerns the stack as a whole), *argument (the field: "eps_o",
 * "eps_e", "theta", "phi", "thickness", "coherent", "n_layers", "n_sets"
 * or "stack") and *rule (what it must be, a sentence). The strings are
 * constant and never freed; each output pointer may be NULL, and nothing
 * is written to them when the stack is valid. n_sets is the permittivity-
 * set count allowed besides 1 (0: only 1), incoherent 1 when inner layers
 * may be incoherent (0: every flag must be 1). */
CALVERA_API calvera_status calvera_stack_check(const calvera_stack *stack, int32_t n_sets,
                                               int32_t incoherent, int32_t *layer,
                                               const char **argument, const char **rule);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CALVERA_TYPES_H */
