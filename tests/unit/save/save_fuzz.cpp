// libFuzzer: the save parser takes any bytes a damaged or edited file may hold without
// a crash, an overrun or undefined behaviour, and whatever it accepts it writes back
// and reads again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "save/save.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    darkwell::Checkpoint c;
    std::string problem;
    if (!darkwell::parse_checkpoint(text, c, problem)) {
        if (problem.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    darkwell::Checkpoint again;
    if (!darkwell::parse_checkpoint(darkwell::format_checkpoint(c), again, problem) || !(again == c))
        std::abort();
    return 0;
}
