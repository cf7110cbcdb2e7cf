// A dialog window: its template, the texts its items hold, and how it ended.
#pragma once

#include "dialogs.h"

#include <cstdint>
#include <string>
#include <vector>

struct DialogWindowRecord {
    struct ItemText {
        int32_t identifier;
        std::string text;
    };

    DialogTemplate layout;
    DialogProcedure procedure;
    std::vector<ItemText> texts;  // one per item with an identifier
    bool ended = false;
    int32_t result = 0;

    ItemText* find(int32_t identifier);
    ~DialogWindowRecord();
};

namespace dialogs {

// Overwrites a text's characters before it is released or replaced: an item may hold a
// password.
void wipe(std::string& text);

}  // namespace dialogs
