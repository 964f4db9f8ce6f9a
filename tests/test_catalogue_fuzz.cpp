// Mutated catalogue, picture, sidecar and overview files under browsing and deleting:
// every run ends by itself, by its keys running out, or with one line naming
// a file; none crashes, hangs or trips the sanitizers. Each case runs in a
// child process so that a finding is counted, not fatal to the test run.
// SUITE_FUZZ_CASES sets the number of cases (300 by default; the figures of
// longer runs are in the closing note of the hardening work).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kit/real48.h"
#include "tests/support.h"

namespace {

constexpr std::size_t kRecord = 301;

std::vector<uint8_t> base_record(int i, uint8_t type, const double reals[5], int16_t numits) {
    std::vector<uint8_t> b(kRecord, 0);
    const std::string name = "apf" + std::to_string(i);
    b[0] = static_cast<uint8_t>(name.size());
    std::memcpy(&b[1], name.data(), name.size());
    b[256] = type;
    for (int r = 0; r < 5; ++r) kit::real48_put(&b[static_cast<std::size_t>(257 + 6 * r)], reals[r]);
    b[287] = static_cast<uint8_t>(static_cast<uint16_t>(numits) & 0xFF);
    b[288] = static_cast<uint8_t>(static_cast<uint16_t>(numits) >> 8);
    return b;
}

// Mutations that reach the interesting fields: single bytes anywhere, the
// length byte and name, the reals' exponents, the bound, and the file's length.
void mutate(std::vector<uint8_t>& data, std::mt19937& rng, std::size_t record_size) {
    const int n = 1 + static_cast<int>(rng() % 4);
    for (int m = 0; m < n; ++m) {
        const uint32_t kind = rng() % 8;
        if (data.empty()) data.push_back(0);
        const std::size_t at = rng() % data.size();
        const std::size_t rec = at - at % record_size;
        switch (kind) {
        case 0: data[at] = static_cast<uint8_t>(rng()); break;
        case 1: data[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 2:
            if (record_size == kRecord && rec + kRecord <= data.size()) data[rec] = static_cast<uint8_t>(rng());
            break;
        case 3:
            if (record_size == kRecord && rec + kRecord <= data.size())
                data[rec + 1 + rng() % 8] = static_cast<uint8_t>("./\\\x1b\n apf0123456789new"[rng() % 22]);
            break;
        case 4: {  // an exponent byte of a real: 0, huge, or anything
            const std::size_t real = record_size == kRecord ? rec + 257 + 6 * (rng() % 5) : 6 * (rng() % 4);
            if (real < data.size()) data[real] = static_cast<uint8_t>(rng() % 3 == 0 ? 255 : rng());
            break;
        }
        case 5:
            if (record_size == kRecord && rec + kRecord <= data.size()) {
                data[rec + 287] = static_cast<uint8_t>(rng());
                data[rec + 288] = static_cast<uint8_t>(rng());
            }
            break;
        case 6: data.resize(rng() % (data.size() + 2 * record_size)); break;
        default: {
            const std::size_t from = rng() % data.size(), to = rng() % data.size();
            data[to] = data[from];
        }
        }
    }
}

std::vector<uint8_t> picture_words(std::mt19937& rng) {
    std::vector<uint8_t> dat(614400, 0);
    for (std::size_t i = 0; i < dat.size(); i += 2) dat[i] = static_cast<uint8_t>((i / 2 / 480 + i / 2 % 480) % 16);
    // A few words out of the colour range, or the file's size off.
    for (int n = static_cast<int>(rng() % 3); n > 0; --n) {
        const std::size_t at = 2 * (rng() % 307200);
        dat[at] = static_cast<uint8_t>(rng());
        dat[at + 1] = static_cast<uint8_t>(rng());
    }
    if (rng() % 6 == 0) dat.resize(dat.size() + 1 - rng() % 3);
    return dat;
}

const char* const kScripts[] = {" r s f f f p ", " r s p n1{enter} n3{enter} ", " r fs f ", " r d yy", " r ffd yy", " r n2{enter}s f f "};

// One case in the current directory; 0 or 1 (a file error) when the run ended soundly.
int run_case(uint32_t seed) {
    std::mt19937 rng(seed);
    const int count = 1 + static_cast<int>(rng() % 5);
    std::vector<uint8_t> apar;
    for (int i = 0; i < count; ++i) {
        const double x0 = -2.0 + (rng() % 100) / 50.0, y0 = -1.5 + (rng() % 100) / 50.0;
        const double reals[5] = {x0, x0 + (rng() % 100 + 1) / 40.0, y0, y0 + (rng() % 100 + 1) / 40.0, 2};
        const std::vector<uint8_t> b = base_record(i, rng() % 2 ? 'e' : 'f', reals, static_cast<int16_t>(10 + rng() % 50));
        apar.insert(apar.end(), b.begin(), b.end());
        test::write_file("apf" + std::to_string(i) + "dat", picture_words(rng));
    }
    // Sidecars of deep entries, from a generator of their own so that the
    // other files of a case stay what they were without them.
    std::mt19937 deep(seed ^ 0x5eedu);
    for (int i = 0; i < count; ++i) {
        if (deep() % 2) continue;
        char text[200];
        std::snprintf(text, sizeof text, "selvar catalogue exact window 1\nx_min %.17g%u\nx_max 1.5\ny_min -1\ny_max 1\nnumits %u\n",
                      -2.0 + (deep() % 100) / 50.0, static_cast<unsigned>(deep() % 1000),
                      static_cast<unsigned>(deep() % 100000));
        std::vector<uint8_t> data(text, text + std::strlen(text));
        if (deep() % 2) mutate(data, deep, 1);
        test::write_file("apf" + std::to_string(i) + "deep", data);
    }
    mutate(apar, rng, kRecord);
    test::write_file("apar", apar);
    std::vector<uint8_t> par(24);
    const double corners[4] = {-2.25, 0.75, -1.5, 1.5};
    for (int i = 0; i < 4; ++i) kit::real48_put(&par[static_cast<std::size_t>(6 * i)], corners[i]);
    if (rng() % 3 == 0) mutate(par, rng, 6);
    test::write_file("apfelpar", par);
    test::write_file("apfeldat", picture_words(rng));

    const std::string keys = kScripts[rng() % (sizeof kScripts / sizeof kScripts[0])];
    testing::internal::CaptureStderr();
    const int status = test::run("selvar", keys);
    const std::string err = testing::internal::GetCapturedStderr();
    if (status == 0 || status == 2) return err.empty() ? 0 : 3;
    const bool one_line = err.rfind("selvar: ", 0) == 0 && err.find('\n') == err.size() - 1;
    return status == 1 && one_line ? 1 : 4;
}

TEST(CatalogueFuzz, MutatedFilesEndSoundly) {
    const char* cases_text = std::getenv("SUITE_FUZZ_CASES");
    const int cases = cases_text ? std::atoi(cases_text) : 300;
    int failures = 0, file_errors = 0;
    for (int c = 0; c < cases; ++c) {
        test::ScratchDir dir;
        const pid_t pid = fork();
        if (pid == 0) {
            alarm(60);  // a hang is a finding too
            _exit(run_case(static_cast<uint32_t>(c)));
        }
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        const bool sound = WIFEXITED(wstatus) && WEXITSTATUS(wstatus) <= 1;
        file_errors += sound && WEXITSTATUS(wstatus) == 1;
        if (!sound) {
            ++failures;
            ADD_FAILURE() << "case " << c << ": "
                          << (WIFSIGNALED(wstatus) ? "signal " + std::to_string(WTERMSIG(wstatus))
                                                   : "status " + std::to_string(WEXITSTATUS(wstatus)));
        }
    }
    std::printf("catalogue fuzz: %d cases, %d ended with the file error, %d failures\n", cases, file_errors, failures);
}

}  // namespace
