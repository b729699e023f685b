#pragma once

/** Whether the SSE2 lanes the audio engines use are available: every x86-64 processor has them. */
#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define VELTRANE_SSE2 1
#else
 #define VELTRANE_SSE2 0
#endif
