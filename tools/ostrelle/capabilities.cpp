// ostrelle capabilities: what the library answers to every capability selector.
#include "command.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ostrelle {
namespace {

struct Selector {
    uint32_t value;
    const char* name;
};

constexpr uint16_t largestAnswer = 256;

// Works from the last byte down, so the first byte ends up lowest: the bytes 34 12 (hex) give
// 0x12, then 0x1234. More than 4 bytes would shift the highest ones out of the value.
uint32_t littleEndian(const unsigned char* bytes, size_t count) {
    uint32_t value = 0;
    for (size_t i = count; i > 0; --i) value = value << 8 | bytes[i - 1];
    return value;
}

// The answer's form shows in the smallest buffer that takes it: 2 bytes a yes/no answer,
// 4 a number, more a string.
std::string describeAnswer(const unsigned char* answer, uint16_t size) {
    if (size == 2) return littleEndian(answer, 2) != 0 ? "yes" : "no";
    if (size == 4) return std::to_string(littleEndian(answer, 4));
    return "\"" + std::string(reinterpret_cast<const char*>(answer)) + "\"";
}

int printCapability(const Selector& selector) {
    unsigned char answer[largestAnswer] = {};
    VimStatus status = VIM_BUF_TOO_SMALL;
    uint16_t size = 0;
    // Asks with 1 byte, then 2, and so on, until the buffer is no longer too small; size is then
    // the smallest one accepted, which describeAnswer needs to tell the answer's form. At 256
    // bytes the loop ends with the status still VIM_BUF_TOO_SMALL, and that is reported as a
    // failure.
    while (status == VIM_BUF_TOO_SMALL && size < largestAnswer)
        status = VIMQUERYCAPABILITY(selector.value, ++size, answer);
    if (status != VIM_SUCCESS)
        return fail(std::string("capability ") + selector.name, status);
    std::printf("%4u  %-24s %s\n", selector.value, selector.name, describeAnswer(answer, size).c_str());
    return 0;
}

int printCapabilities(const Arguments& arguments, VimSession*) {
    if (!arguments.positional().empty()) return usageError("capabilities takes no arguments");
// Turns each name in the selector list into a pair of its value and its spelling.
#define OSTRELLE_SELECTOR(name) {name, #name},
    const Selector selectors[] = {VIM_CAPABILITY_SELECTORS(OSTRELLE_SELECTOR)};
#undef OSTRELLE_SELECTOR
    int result = 0;
    // A selector that fails does not stop the rest; the exit status is 1 if one or more failed.
    for (const Selector& selector : selectors) result |= printCapability(selector);
    return result;
}

const CommandRegistration registration{
    Command{"capabilities", "capabilities", "what the library answers to each capability selector", {}, false,
            printCapabilities}};

}  // namespace
}  // namespace ostrelle
