// A Simple MAPI result carried out of a deep call as an exception; the boundary turns it
// back into the call's return value.
#pragma once

#include "simplemapi.h"

namespace simplemapi {

struct Failure {
    ULONG result;
};

[[noreturn]] inline void fail(ULONG result) { throw Failure{result}; }

}  // namespace simplemapi
