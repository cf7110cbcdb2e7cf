// Extracted-message files: the input is the file, read with VIMOPENEXTRACTEDMESSAGE. A
// message it accepts is written again with VIMEXTRACTMESSAGE, and that file must read back
// as the same message, its note text grown by the writer's line end.
#include "scratch_folder.h"

#include "compose/message_record.h"
#include "container/extracted_format.h"
#include "session/session_record.h"
#include "vim.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const ScratchFolder& folder() {
    static const ScratchFolder made("ostrelle-fuzz-extracted");
    return made;
}

void check(bool holds) {
    if (!holds) std::abort();
}

std::string textOf(const char* text) { return text == nullptr ? "" : text; }

void checkSamePerson(const MapiRecipDesc& first, const MapiRecipDesc& second) {
    check(first.ulRecipClass == second.ulRecipClass);
    check(textOf(first.lpszAddress) == textOf(second.lpszAddress));
    check(textOf(first.lpszName) == textOf(second.lpszName));
}

// The second reading: what the writer put out is what was read first.
void checkSameMessage(const MapiMessage& first, const MapiMessage& second) {
    checkSamePerson(*first.lpOriginator, *second.lpOriginator);
    check(textOf(second.lpszSubject) == (first.lpszSubject == nullptr ? vimbridge::absentText : first.lpszSubject));
    check(textOf(first.lpszDateReceived) == textOf(second.lpszDateReceived));
    check((first.lpszConversationID == nullptr) == (second.lpszConversationID == nullptr));
    check(textOf(first.lpszConversationID) == textOf(second.lpszConversationID));
    check(first.nRecipCount == second.nRecipCount);
    // The writer puts the To entries first, then the Cc entries, each in their order.
    ULONG index = 0;
    for (ULONG recipClass : {MAPI_TO, MAPI_CC})
        for (ULONG from = 0; from < first.nRecipCount; ++from)
            if (first.lpRecips[from].ulRecipClass == recipClass) checkSamePerson(first.lpRecips[from], second.lpRecips[index++]);
    check(textOf(first.lpszNoteText) + "\n" == textOf(second.lpszNoteText));
}

void checkRewritten(VimSession& session, VimMessage* message) {
    const MapiMessage& content = *message->mapiMessage;
    std::filesystem::path again = folder().path() / "again.txt";
    VimStatus written = VIMEXTRACTMESSAGE(message, 0, again.c_str());
    if (content.lpOriginator == nullptr || content.lpRecips == nullptr) {
        check(written == VIM_INVALID_OBJECT);
        return;
    }
    check(written == VIM_SUCCESS);
    VimMessage* reread = nullptr;
    VimStatus status = VIMOPENEXTRACTEDMESSAGE(&session, again.c_str(), &reread);
    if (content.lpszDateReceived == nullptr) {
        check(status == VIM_READ_FAILURE);
    } else if (std::strlen(content.lpszNoteText) + 1 > vimbridge::longestBody) {
        check(status == VIM_INSUFFICIENT_MEMORY);
    } else {
        check(status == VIM_SUCCESS);
        checkSameMessage(content, *reread->mapiMessage);
        check(VIMCLOSEMESSAGE(reread) == VIM_SUCCESS);
    }
    if (status != VIM_SUCCESS) check(reread == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::filesystem::path input = folder().path() / "input.txt";
    {
        std::ofstream file(input, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!file) std::abort();
    }
    VimSession session{0x1234, 0, 0};
    VimMessage* message = nullptr;
    if (VIMOPENEXTRACTEDMESSAGE(&session, input.c_str(), &message) != VIM_SUCCESS) {
        check(message == nullptr);
        return 0;
    }
    checkRewritten(session, message);
    check(VIMCLOSEMESSAGE(message) == VIM_SUCCESS);
    return 0;
}
