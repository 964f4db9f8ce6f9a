// The AVX-512 instantiation of the escape-time kernels: eight lanes a vector
// and mask registers for the tests. This is the only unit compiled with
// -mavx512f; it is entered only after a run-time check of the CPU.
#include "dynamics/escape_internal.h"

#if defined(__AVX512F__)
#include <immintrin.h>

namespace dyn::detail {
namespace {

struct Avx512 {
    static constexpr int W = 8;
    using V = __m512d;
    using M = __mmask8;
    using I = __m512i;
    static V set1(double a) { return _mm512_set1_pd(a); }
    static V load(const double* p) { return _mm512_loadu_pd(p); }
    static void store(double* p, V a) { _mm512_storeu_pd(p, a); }
    static V add(V a, V b) { return _mm512_add_pd(a, b); }
    static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    // The masked forms with every lane set: GCC 12 warns that the unmasked
    // ones read an uninitialised vector (they pass one as the unused source).
    static V sqrt(V a) { return _mm512_mask_sqrt_pd(a, 0xff, a); }
    static V max(V a, V b) { return _mm512_mask_max_pd(a, 0xff, a, b); }
    static M le(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
    // Ordered compares: a NaN modulus never escapes, as in the plain loop.
    template <bool GE>
    static M escapes(V m, V r2) {
        return GE ? _mm512_cmp_pd_mask(m, r2, _CMP_GE_OQ) : _mm512_cmp_pd_mask(m, r2, _CMP_GT_OQ);
    }
    static M or_(M a, M b) { return static_cast<M>(a | b); }
    static M same(V x, V sx, V y, V sy) {
        return _mm512_mask_cmp_pd_mask(_mm512_cmp_pd_mask(x, sx, _CMP_EQ_OQ), y, sy, _CMP_EQ_OQ);
    }
    static M andnot(M a, M b) { return static_cast<M>(b & ~a); }  // b and not a
    static bool any(M a) { return a != 0; }
    static unsigned bits(M a) { return a; }
    static M lanes_below(int n) { return static_cast<M>(n >= W ? 0xff : (1u << n) - 1); }
    static M from_bits(unsigned b) { return static_cast<M>(b); }
    static I zero_count() { return _mm512_setzero_si512(); }
    static I count(I c, M act) { return _mm512_mask_add_epi64(c, act, c, _mm512_set1_epi64(1)); }
    static void store_count(int64_t* p, I c) { _mm512_storeu_si512(p, c); }
    static constexpr bool prefetch = true;
};

}  // namespace

bool avx512_compiled() { return true; }

// Eight vectors of long orbits in flight fill the two add and two multiply
// pipes of a Zen 5 core (17-24 % faster than four at numits 10 000, counts
// identical); short orbits keep four, whose whole-vector refills leave fewer
// lanes idle.
void run_avx512(const KernelJob& job) { run_kernel<Avx512, 8, 4>(job); }

}  // namespace dyn::detail

#else

namespace dyn::detail {
// Built without AVX-512 support: the AVX2 kernel (or the portable one) is used.
bool avx512_compiled() { return false; }
void run_avx512(const KernelJob& job) { run_avx2(job); }
}  // namespace dyn::detail

#endif
