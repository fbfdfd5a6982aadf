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

/** As SLVX4820_AVX2_CLONES, with fused multiply-adds in the AVX2 form (x86-64-v3: AVX2 and FMA).
    Where its source file is built with -ffp-contract=fast, a product and the sum it feeds become
    one step that rounds once: the per-sample recursions, which wait on every step, get shorter.
    The two forms then differ in the last bits of their results (the whole chain's output by far
    less than 1e-6), so this is for modules that are not held to a reference bit for bit. */
#if defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__)
 #define SLVX4820_AVX2_FMA_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
 #define SLVX4820_AVX2_FMA_CLONES
#endif
