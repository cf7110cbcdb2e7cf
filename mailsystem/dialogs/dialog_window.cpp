/*
 * Keeps a dialog as a heap record that callers hold from DialogCreate until DialogDestroy. Item
 * texts are copied from the template at creation, and setting or getting a text works on those
 * copies by identifier. Messages go straight to the dialog procedure as a plain call. DialogEnd
 * only records a result, so whoever drives the dialog polls DialogHasEnded between messages.
 */
#include "dialog_window.h"

#include "module_resources.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace dialogs {

// A compiler may drop a plain memset of characters that are not read again, and clear alone leaves
// them in memory.
void wipe(std::string& text) {
    ::explicit_bzero(text.data(), text.size());
    text.clear();
}

}  // namespace dialogs

DialogWindowRecord::ItemText* DialogWindowRecord::find(int32_t identifier) {
    for (ItemText& item : texts)
        if (item.identifier == identifier) return &item;
    return nullptr;
}

DialogWindowRecord::~DialogWindowRecord() {
    for (ItemText& item : texts) dialogs::wipe(item.text);
}

extern "C" {

DialogWindow DialogCreate(DialogModule module, const char* resourceName, DialogProcedure procedure) {
    if (procedure == nullptr) return nullptr;
    try {
        std::optional<DialogTemplate> layout = dialogs::findTemplate(module, resourceName);
        if (!layout) return nullptr;
        auto* window = new DialogWindowRecord{*layout, procedure, {}};
        for (uint32_t i = 0; i < layout->itemCount; ++i) {
            const DialogItemTemplate& item = layout->items[i];
            if (item.identifier != DIALOG_NO_IDENTIFIER) window->texts.push_back({item.identifier, item.text});
        }
        return window;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

uint16_t DialogSendMessage(DialogWindow window, uint32_t message, uint16_t wParam, uint32_t lParam) {
    if (window == nullptr) return 0;
    return window->procedure(window, message, wParam, lParam);
}

int DialogHasEnded(DialogWindow window, int32_t* result) {
    // While the dialog runs, the caller's result keeps the value it had.
    if (window == nullptr || !window->ended) return 0;
    if (result != nullptr) *result = window->result;
    return 1;
}

void DialogDestroy(DialogWindow window) { delete window; }

int DialogSetItemText(DialogWindow window, int32_t item, const char* text) {
    if (window == nullptr) return 0;
    DialogWindowRecord::ItemText* found = window->find(item);
    if (found == nullptr) return 0;
    // Wiped first because assign may release the old buffer; if the allocation then fails, the
    // item is left empty.
    dialogs::wipe(found->text);
    try {
        found->text.assign(text == nullptr ? "" : text);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

uint32_t DialogGetItemText(DialogWindow window, int32_t item, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return 0;
    DialogWindowRecord::ItemText* found = window == nullptr ? nullptr : window->find(item);
    // One byte is kept for the terminator: with size 4, "Login" is stored as "Log" and 3 is
    // returned. An unknown item gives an empty string.
    size_t count = found == nullptr ? 0 : std::min<size_t>(found->text.size(), size - 1);
    if (count > 0) std::memcpy(buffer, found->text.data(), count);
    buffer[count] = '\0';
    return static_cast<uint32_t>(count);
}

int DialogEnd(DialogWindow window, int32_t result) {
    if (window == nullptr) return 0;
    window->ended = true;
    window->result = result;
    return 1;
}

}  // extern "C"
