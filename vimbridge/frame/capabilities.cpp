// The capability query: a constant table of answers, written low byte first.
#include "frame/boundary.h"
#include "frame/strings.h"
#include "ostrelle_version.h"

#include <cstring>

namespace {

enum class AnswerForm { yesNo, number, text };

// The form decides which of value and text is read; the helpers below fill the other with 0 or
// null. A text entry needs a non-null text, since answerSize measures it with strlen.
struct Capability {
    uint32_t selector;
    AnswerForm form;
    uint32_t value;     // yes/no and number answers
    const char* text;   // text answers
};

constexpr uint32_t noLimit = 0xFFFFFFFFu;
constexpr const char* implementationVersion = OSTRELLE_IMPLEMENTATION_VERSION;

constexpr Capability yesNo(uint32_t selector, uint32_t value) {
    return {selector, AnswerForm::yesNo, value, nullptr};
}
constexpr Capability number(uint32_t selector, uint32_t value) {
    return {selector, AnswerForm::number, value, nullptr};
}
constexpr Capability text(uint32_t selector, const char* value) {
    return {selector, AnswerForm::text, 0, value};
}

// The order carries no meaning, because findCapability scans from the top. It returns the first
// match, so a selector listed twice would only ever give its earlier answer.
constexpr Capability capabilities[] = {
    yesNo(VIM_CAPABILITY_3, 0),         yesNo(VIM_CAPABILITY_5, 0),
    number(VIM_CAPABILITY_7, 61),       yesNo(VIM_CAPABILITY_8, 0),
    yesNo(VIM_CAPABILITY_16, 1),        yesNo(VIM_CAPABILITY_17, 0),
    yesNo(VIM_CAPABILITY_18, 0),        yesNo(VIM_CAPABILITY_24, 0),
    yesNo(VIM_CAPABILITY_25, 0),        number(VIM_CAPABILITY_31, 61),
    number(VIM_CAPABILITY_39, 61),      yesNo(VIM_CAPABILITY_41, 0),
    yesNo(VIM_CAPABILITY_44, 0),        number(VIM_CAPABILITY_46, noLimit),
    number(VIM_CAPABILITY_47, noLimit), number(VIM_CAPABILITY_48, noLimit),
    number(VIM_CAPABILITY_51, 61),      yesNo(VIM_CAPABILITY_54, 0),
    yesNo(VIM_CAPABILITY_64, 0),        yesNo(VIM_CAPABILITY_65, 0),
    yesNo(VIM_CAPABILITY_68, 0),        yesNo(VIM_CAPABILITY_69, 0),
    number(VIM_CAPABILITY_70, 61),      text(VIM_CAPABILITY_VERSION, implementationVersion),
    number(VIM_CAPABILITY_80, 61),      yesNo(VIM_CAPABILITY_84, 0),
    number(VIM_CAPABILITY_90, 61),      yesNo(VIM_CAPABILITY_99, 0),
    number(VIM_CAPABILITY_105, 96),     number(VIM_CAPABILITY_106, 100),
};

const Capability* findCapability(uint32_t selector) {
    for (const Capability& capability : capabilities)
        if (capability.selector == selector) return &capability;
    return nullptr;
}

// Serves both as the least buffer size VIMQUERYCAPABILITY accepts and as the byte count
// writeAnswer stores for numeric forms, so the check and the write cannot disagree. A text counts
// its terminator.
size_t answerSize(const Capability& capability) {
    switch (capability.form) {
        case AnswerForm::yesNo: return sizeof(uint16_t);
        case AnswerForm::number: return sizeof(uint32_t);
        case AnswerForm::text: return std::strlen(capability.text) + 1;
    }
    return 0;
}

// Low byte first, whatever the host's byte order.
void writeLittleEndian(unsigned char* buffer, uint32_t value, size_t bytes) {
    // A number answer of 61 becomes the bytes 3D 00 00 00, and a yes/no answer of 1 becomes 01 00.
    for (size_t i = 0; i < bytes; ++i) buffer[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Takes no buffer size, so the caller must have compared it with answerSize first.
void writeAnswer(const Capability& capability, void* buffer) {
    if (capability.form == AnswerForm::text)
        vimbridge::copyString(static_cast<char*>(buffer), capability.text);
    else
        writeLittleEndian(static_cast<unsigned char*>(buffer), capability.value, answerSize(capability));
}

}  // namespace

// The checks run in a fixed order: a null buffer is refused before the selector is looked up, and
// the size is judged only once the entry, and so its form, is known. Nothing is written to the
// buffer until all three have passed. A size of 2 suffices for a yes/no answer but gives
// VIM_BUF_TOO_SMALL for a number, which needs 4.
extern "C" VIM_EXPORT VimStatus VIMQUERYCAPABILITY(uint32_t selector, uint16_t size, void* buffer) {
    return vimbridge::guarded([&] {
        if (buffer == nullptr) return VIM_BAD_PARAM;
        const Capability* capability = findCapability(selector);
        if (capability == nullptr) return VIM_INVALID_SELECTOR;
        if (size < answerSize(*capability)) return VIM_BUF_TOO_SMALL;
        writeAnswer(*capability, buffer);
        return VIM_SUCCESS;
    });
}
