// The AVX-512 instantiation of the deep-zoom vector kernel: eight lanes a
// vector. This is the only unit compiled with -mavx512f; it is entered only
// after a run-time check of the processor.
#include "dynamics/deep_kernel.h"

#if defined(__AVX512F__)
#include <immintrin.h>

namespace dyn::detail {
namespace {

struct Avx512 {
    static constexpr int W = 8;
    using V = __m512d;
    using I = __m512i;
    static V set1(double a) { return _mm512_set1_pd(a); }
    static I seti1(int64_t a) { return _mm512_set1_epi64(a); }
    static V load(const double* p) { return _mm512_load_pd(p); }
    static void store(double* p, V a) { _mm512_store_pd(p, a); }
    static I loadi(const int64_t* p) { return _mm512_load_si512(p); }
    static void storei(int64_t* p, I a) { _mm512_store_si512(p, a); }
    static V add(V a, V b) { return _mm512_add_pd(a, b); }
    static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    static V gather(const double* base, I index) {
        return _mm512_mask_i64gather_pd(_mm512_setzero_pd(), 0xff, index, base, 8);
    }
    static void points(const double* zx, const double* zy, const double* r2, const double*, I m, V& x, V& y, V& s) {
        x = gather(zx, m), y = gather(zy, m), s = gather(r2, m);
    }
    static V fma(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
    static unsigned eq(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
    static void points4(const double* packed, I m, V& a, V& b, V& c, V& d) {
        const I m2 = _mm512_add_epi64(m, m);
        const I at = _mm512_add_epi64(m2, m2);
        a = gather(packed, at);
        b = gather(packed + 1, at);
        c = gather(packed + 2, at);
        d = gather(packed + 3, at);
    }
    // Ordered compares: NaN is never greater, nor less.
    static unsigned gt(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    static unsigned lt(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    static unsigned ige(I a, I b) { return _mm512_cmp_epi64_mask(a, b, _MM_CMPINT_NLT); }
    static V blend(V old, unsigned go, V neu) { return _mm512_mask_mov_pd(old, static_cast<__mmask8>(go), neu); }
    static I inc(I a, unsigned go) {
        return _mm512_mask_add_epi64(a, static_cast<__mmask8>(go), a, _mm512_set1_epi64(1));
    }
};

}  // namespace

bool deep_avx512_compiled() { return true; }

void deep_kernel_avx512(const KernelJob& kj) { deep_vector_kernel<Avx512>(kj); }

}  // namespace dyn::detail

#else

namespace dyn::detail {
// Built without AVX-512 support: the AVX2 kernel (or the portable one) is used.
bool deep_avx512_compiled() { return false; }
void deep_kernel_avx512(const KernelJob& kj) { deep_kernel_avx2(kj); }
}  // namespace dyn::detail

#endif
