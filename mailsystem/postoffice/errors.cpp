/*
 * Sorts a system call's error number into an Error kind: EACCES and EPERM give Denied, every other
 * number gives Storage.
 */
#include "errors.h"

#include <cerrno>
#include <cstring>

namespace postoffice {

void failWithErrno(const std::string& what, int error) {
    if (error == EACCES || error == EPERM) throw Error(ErrorKind::Denied, what + ": permission denied");
    if (error == ENOSPC || error == EDQUOT) throw Error(ErrorKind::Storage, what + ": disk full");
    throw Error(ErrorKind::Storage, what + ": " + std::strerror(error));
}

}  // namespace postoffice
