#pragma once

/** Marks a hot per-sample function to be compiled twice, for AVX2 and for the SSE2 baseline, with
    the form the CPU supports picked once at load time. The AVX2 form's three-operand instructions
    save the register copies of the SSE2 form; neither uses fused multiply-adds, so both give the
    same bits. Only for functions whose loops dominate a module's cost: each one doubles its code. */
#if defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__)
 #define SLVX4820_AVX2_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
 #define SLVX4820_AVX2_CLONES
#endif
