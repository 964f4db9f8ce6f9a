// The AVX2 instantiation of the deep-zoom vector kernel: four lanes a
// vector. This is the only unit compiled with -mavx2; it is entered only
// after a run-time check of the processor.
#include "dynamics/deep_kernel.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace dyn::detail {
namespace {

struct Avx2 {
    static constexpr int W = 4;
    using V = __m256d;
    using I = __m256i;
    static V set1(double a) { return _mm256_set1_pd(a); }
    static I seti1(int64_t a) { return _mm256_set1_epi64x(a); }
    static V load(const double* p) { return _mm256_load_pd(p); }
    static void store(double* p, V a) { _mm256_store_pd(p, a); }
    static I loadi(const int64_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
    static void storei(int64_t* p, I a) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), a); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    // Gathers are slow on the AMD cores measured: the four lanes' points
    // are four loads, transposed.
    static V fma(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
    static unsigned eq(V a, V b) { return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_EQ_OQ))); }
    // Four lanes' (a, b, c, d) at packed + 4 m, transposed.
    static void points4(const double* packed, I m, V& a, V& b, V& c, V& d) {
        alignas(32) int64_t at[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), m);
        const V r0 = _mm256_loadu_pd(packed + 4 * at[0]);
        const V r1 = _mm256_loadu_pd(packed + 4 * at[1]);
        const V r2 = _mm256_loadu_pd(packed + 4 * at[2]);
        const V r3 = _mm256_loadu_pd(packed + 4 * at[3]);
        const V t0 = _mm256_unpacklo_pd(r0, r1);  // a0 a1 c0 c1
        const V t1 = _mm256_unpackhi_pd(r0, r1);  // b0 b1 d0 d1
        const V t2 = _mm256_unpacklo_pd(r2, r3);
        const V t3 = _mm256_unpackhi_pd(r2, r3);
        a = _mm256_permute2f128_pd(t0, t2, 0x20);
        c = _mm256_permute2f128_pd(t0, t2, 0x31);
        b = _mm256_permute2f128_pd(t1, t3, 0x20);
        d = _mm256_permute2f128_pd(t1, t3, 0x31);
    }
    static void points(const double*, const double*, const double*, const double* packed, I m, V& x, V& y, V& s) {
        V unused;
        points4(packed, m, x, y, s, unused);
    }
    // Ordered compares: NaN is never greater, nor less.
    static unsigned gt(V a, V b) { return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_GT_OQ))); }
    static unsigned lt(V a, V b) { return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_LT_OQ))); }
    static unsigned ige(I a, I b) {
        return ~static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(b, a)))) & 0xfu;
    }
    static __m256i lanes(unsigned go) {
        const __m256i bit = _mm256_setr_epi64x(1, 2, 4, 8);
        return _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_set1_epi64x(go), bit), bit);
    }
    static V blend(V old, unsigned go, V neu) { return _mm256_blendv_pd(old, neu, _mm256_castsi256_pd(lanes(go))); }
    // An active lane is all ones, that is -1.
    static I inc(I a, unsigned go) { return _mm256_sub_epi64(a, lanes(go)); }
};

}  // namespace

bool deep_avx2_compiled() { return true; }

void deep_kernel_avx2(const KernelJob& kj) { deep_vector_kernel<Avx2>(kj); }

}  // namespace dyn::detail

#else

namespace dyn::detail {
// Built without AVX2 support: the portable kernel is used.
bool deep_avx2_compiled() { return false; }
void deep_kernel_avx2(const KernelJob& kj) { deep_kernel<double>(kj); }
}  // namespace dyn::detail

#endif
