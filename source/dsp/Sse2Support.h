#pragma once

/**
    Whether the audio engines use their SSE2 lanes: every x86-64 processor has them. A build can
    switch every vector path off by defining VELTRANE_SSE2 as 0 on the compiler's command line
    (the framework defines __SSE2__ again on x86-64, so undefining that cannot serve); the
    scalar paths then render the same bits.
*/
#ifndef VELTRANE_SSE2
 #if defined (__SSE2__) || defined (_M_X64) || (defined (_M_IX86_FP) && _M_IX86_FP >= 2)
  #define VELTRANE_SSE2 1
 #else
  #define VELTRANE_SSE2 0
 #endif
#endif

#if VELTRANE_SSE2
 #include <emmintrin.h>
#endif
