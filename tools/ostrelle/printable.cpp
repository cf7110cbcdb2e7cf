#include "printable.h"

namespace ostrelle {

std::string printable(const char* text) {
    std::string shown = text == nullptr ? "" : text;
    for (char& c : shown) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return shown;
}

}  // namespace ostrelle
