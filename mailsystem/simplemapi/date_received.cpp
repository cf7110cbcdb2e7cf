#include "date_received.h"

namespace simplemapi {

std::string dateReceivedText(std::time_t delivered) {
    ::tzset();  // localtime_r alone does not see a changed TZ
    struct tm local {};
    if (::localtime_r(&delivered, &local) == nullptr) return "1970/01/01 00:00";
    char text[32];
    size_t length = std::strftime(text, sizeof text, "%Y/%m/%d %H:%M", &local);
    return std::string(text, length);
}

}  // namespace simplemapi
