// What some C++ libraries and C libraries the suite is built with lack, in
// one place, so that the programs and the engine never test the platform.
// Where the native library has a call, it is used; the stand-ins give the
// same results where the library does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// std::bit_cast, which some standard libraries do not have yet; both
// compilers have the builtin it is made of.
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "bit_cast between types of different sizes");
    return __builtin_bit_cast(To, from);
}

// The text of std::to_chars(v): the shortest digits that read back as v, in
// fixed or scientific form, whichever is shorter (fixed on a tie).
std::string shortest_text(double v);
// The same without std::to_chars, from printf and strtod: what shortest_text
// is where the library has no floating to_chars (compared with it in tests).
std::string shortest_text_portable(double v);
// The text of printf("%.*f", decimals, v): exact, every digit of the binary
// value (std::to_chars where there is one; the C libraries the suite is
// built with print exact digits too).
std::string fixed_text(double v, int decimals);

// Relaxed atomic operations on a plain byte that several threads may touch
// (std::atomic_ref<uint8_t>, which some libraries do not have).
inline uint8_t atomic_load_relaxed(const uint8_t& b) { return __atomic_load_n(&b, __ATOMIC_RELAXED); }
inline uint8_t atomic_exchange_relaxed(uint8_t& b, uint8_t v) { return __atomic_exchange_n(&b, v, __ATOMIC_RELAXED); }

// Whether this build can start threads; where it cannot, everything runs on
// the calling thread.
bool threads_available();
// The cores this process may run on (1 where there are no threads).
int usable_cores();
// Whether the processor runs AVX2 and AVX-512F code (false off x86).
bool cpu_has_avx2();
bool cpu_has_avx512f();

// The text of a system error, in the same words on every build (C libraries
// word some differently): the table's for the errors files give, strerror's
// for the rest.
const char* error_text(int err);

// Whether this build can start processes (fork) and signal itself; where it
// cannot, a kill is an immediate exit with the status a shell reports for a
// killed process (128 + SIGKILL).
bool processes_available();
[[noreturn]] void kill_self();

// Fills the bytes from the system's random source; false when it has none
// (or none yet).
bool random_bytes(void* p, std::size_t n);

// Renames from to to unless to exists, in one step: 0, EEXIST when to
// exists, ENOSYS (or EINVAL) where the system or its file system has no
// such rename, or another errno.
int rename_no_replace(const std::string& from, const std::string& to);

}  // namespace plat
