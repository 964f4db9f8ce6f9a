// The AVX2 instantiation of the escape-time kernels. This is the only unit
// compiled with -mavx2; it is entered only after a run-time check of the CPU.
#include "dynamics/escape_internal.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace dyn::detail {
namespace {

struct Avx2 {
    static constexpr int W = 4;
    using V = __m256d;
    using M = __m256d;
    using I = __m256i;
    static V set1(double a) { return _mm256_set1_pd(a); }
    static V load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, V a) { _mm256_storeu_pd(p, a); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V sqrt(V a) { return _mm256_sqrt_pd(a); }
    static V max(V a, V b) { return _mm256_max_pd(a, b); }
    static M le(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
    // Ordered compares: a NaN modulus never escapes, as in the plain loop.
    template <bool GE>
    static M escapes(V m, V r2) {
        return GE ? _mm256_cmp_pd(m, r2, _CMP_GE_OQ) : _mm256_cmp_pd(m, r2, _CMP_GT_OQ);
    }
    static M or_(M a, M b) { return _mm256_or_pd(a, b); }
    static M same(V x, V sx, V y, V sy) {
        return _mm256_and_pd(_mm256_cmp_pd(x, sx, _CMP_EQ_OQ), _mm256_cmp_pd(y, sy, _CMP_EQ_OQ));
    }
    static M andnot(M a, M b) { return _mm256_andnot_pd(a, b); }  // b and not a
    static bool any(M a) { return !_mm256_testz_pd(a, a); }
    static unsigned bits(M a) { return static_cast<unsigned>(_mm256_movemask_pd(a)); }
    static M lanes_below(int n) {
        const __m256i lane = _mm256_setr_epi64x(0, 1, 2, 3);
        return _mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_set1_epi64x(n), lane));
    }
    static M from_bits(unsigned b) {
        const __m256i lane = _mm256_setr_epi64x(1, 2, 4, 8);
        const __m256i set = _mm256_and_si256(_mm256_set1_epi64x(static_cast<long long>(b)), lane);
        return _mm256_castsi256_pd(_mm256_cmpeq_epi64(set, lane));
    }
    static I zero_count() { return _mm256_setzero_si256(); }
    // An active lane is all ones, that is -1.
    static I count(I c, M act) { return _mm256_sub_epi64(c, _mm256_castpd_si256(act)); }
    static void store_count(int64_t* p, I c) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), c); }
    static constexpr bool prefetch = true;
};

}  // namespace

bool avx2_compiled() { return true; }

void run_avx2(const KernelJob& job) { run_kernel<Avx2, 4>(job); }

}  // namespace dyn::detail

#else

namespace dyn::detail {
// Built without AVX2 support (another architecture or compiler): the portable
// kernel is always used.
bool avx2_compiled() { return false; }
void run_avx2(const KernelJob& job) { run_portable(job); }
}  // namespace dyn::detail

#endif
