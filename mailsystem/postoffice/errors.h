// Failures of the post office. The C++ layer reports them as exceptions of one type with a
// kind, so that the stand-in libraries can map each kind to their own result codes once, in
// their boundary. Lookups that may simply find nothing return std::optional instead.
#pragma once

#include <stdexcept>
#include <string>

namespace postoffice {

enum class ErrorKind {
    Invalid,         // an argument was refused: bad login name, bad domain, bad display name
    Exists,          // the account (or other named thing) already exists
    NotFound,        // the named account or message does not exist
    NotInitialised,  // the post office folder holds no postoffice.db
    Storage,         // the file system or the database failed
    Denied,          // the post office belongs to another user, or its folder cannot be entered
};

class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    ErrorKind kind() const { return kind_; }

private:
    ErrorKind kind_;
};

// Throws the Error for a failed system call: "what: disk full", "what: permission denied"
// (kind Denied), else the system's text for error.
[[noreturn]] void failWithErrno(const std::string& what, int error);

}  // namespace postoffice
