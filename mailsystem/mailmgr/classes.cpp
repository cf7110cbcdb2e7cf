/*
 * Builds the list of entry classes once, on first use, and gives every caller the same constant
 * list, in which each template field starts as an empty text.
 */
#include "classes.h"

#include "mailmgr.h"

namespace mailmgr {

namespace {

postoffice::Fields emptyTexts(std::initializer_list<uint32_t> fieldIds) {
    postoffice::Fields fields;
    for (uint32_t id : fieldIds) fields[id] = postoffice::FieldData{0};
    return fields;
}

}  // namespace

const std::vector<EntryClass>& entryClasses() {
    static const std::vector<EntryClass> classes = {
        {"User", false, emptyTexts({NS_FIELD_NAME, NS_FIELD_ADDRESS, NS_FIELD_FREE_TEXT})},
        {"Group", true, emptyTexts({NS_FIELD_NAME, NS_FIELD_FREE_TEXT})},
    };
    return classes;
}

}  // namespace mailmgr
