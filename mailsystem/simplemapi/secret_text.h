// A password kept in memory only: wiped when its owner goes, never copied anywhere else
// than where a logon needs it.
#pragma once

#include <string.h>

#include <string>
#include <string_view>

namespace simplemapi {

class SecretText {
public:
    explicit SecretText(std::string_view text) : text_(text) {}
    ~SecretText() { ::explicit_bzero(text_.data(), text_.size()); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    const char* c_str() const { return text_.c_str(); }

private:
    std::string text_;
};

}  // namespace simplemapi
