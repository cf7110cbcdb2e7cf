// The "date received" text of Simple MAPI: "YYYY/MM/DD HH:MM" in local time.
#pragma once

#include <ctime>
#include <string>

namespace simplemapi {

// Follows the TZ setting as it is at the time of the call.
std::string dateReceivedText(std::time_t delivered);
// The same into text, reusing its room.
void assignDateReceivedText(std::string& text, std::time_t delivered);

}  // namespace simplemapi
