// The part of the tests' support that runs the suite's programs; the tests
// of the shared layers link support.cpp alone.
#include <stdexcept>

#include "tests/support.h"
#include "tools/replay.h"

namespace test {

int run(const std::string& program, const std::string& keys) {
    std::string error;
    int status = tools::replay(program, keys, "", error);
    if (!error.empty()) throw std::runtime_error(error);
    return status;
}

}  // namespace test
