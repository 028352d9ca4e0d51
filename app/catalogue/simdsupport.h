#pragma once

// SSE2 where the compiler targets it (every x86-64 build); the callers keep byte loops for the
// rest of each text and for other processors.

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZELVANI_HAVE_SSE2 1
#endif
