// The class list: the kinds of entry a caller can create, each with its template, the
// field set a new entry of that kind starts with. The first class is the user.
#pragma once

#include "directory.h"

#include <string>
#include <vector>

namespace mailmgr {

struct EntryClass {
    std::string name;
    bool isGroup = false;
    postoffice::Fields templateFields;
};

const std::vector<EntryClass>& entryClasses();

}  // namespace mailmgr
