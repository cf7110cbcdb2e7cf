// Dialog templates found among a module's resources, as the loader of a platform finds them.
#include "dialogs.h"
#include "kernel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a record whose caption and first item text fill their arrays to the last byte. A string
// literal can't do this, since C++ requires an array initialised from one to have room for the
// terminator, so loops write the characters.
constexpr DialogTemplate withoutTerminators() {
    DialogTemplate layout{};
    const char magic[] = DIALOG_TEMPLATE_MAGIC;
    // Here sizeof counts the terminator too, so the copied name ends properly and only the two
    // filled texts lack an end.
    for (size_t i = 0; i < sizeof magic; ++i) layout.magic[i] = magic[i];
    const char name[] = "UNENDED";
    for (size_t i = 0; i < sizeof name; ++i) layout.name[i] = name[i];
    for (char& c : layout.caption) c = 'c';
    layout.itemCount = 1;
    layout.items[0].kind = DIALOG_ITEM_STATIC;
    for (char& c : layout.items[0].text) c = 't';
    return layout;
}

// No code reads this array by name, so gnu::used keeps the compiler from dropping it. The unusable
// records stand before EMPTY, so finding EMPTY shows that a bad record is passed over and doesn't
// stop the search.
[[gnu::used, gnu::section(DIALOG_RESOURCE_SECTION)]] const DialogTemplate resources[] = {
    {DIALOG_TEMPLATE_MAGIC, "FIRST", "First dialog", 1, 2, 3, 4, DIALOG_STYLE_CAPTION, 1,
     {{DIALOG_ITEM_STATIC, DIALOG_NO_IDENTIFIER, 5, 6, 7, 8, DIALOG_ITEM_LEFT, "Label"}}},
    {"NOMAGIC", "NOMAGIC", "Not a template", 0, 0, 0, 0, 0, 0, {}},
    {DIALOG_TEMPLATE_MAGIC, "TOOMANY", "Too many items", 0, 0, 0, 0, 0, DIALOG_MAX_ITEMS + 1, {}},
    withoutTerminators(),
    {DIALOG_TEMPLATE_MAGIC, "EMPTY", "No items", 0, 0, 10, 10, 0, 0, {}},
};

void inThisProgram() {}

DialogModule thisProgram() { return DialogModuleOf(reinterpret_cast<const void*>(&inThisProgram)); }

TEST(Resources, TemplatesAreFoundByNameIgnoringCase) {
    for (const char* name : {"FIRST", "first", "First"}) {
        SCOPED_TRACE(name);
        DialogTemplate layout{};
        ASSERT_EQ(DialogFindTemplate(thisProgram(), name, &layout), 1);
        EXPECT_STREQ(layout.caption, "First dialog");
        EXPECT_EQ(layout.height, 4);
        ASSERT_EQ(layout.itemCount, 1u);
        EXPECT_STREQ(layout.items[0].text, "Label");
    }
}

// This object's table ends off the alignment the next object's table starts on.
TEST(Resources, TemplatesFromAnotherObjectOfTheModuleAreFoundToo) {
    // FIELDS is defined in window_test.cpp, so the two lookups succeed together only if the search
    // covers both objects' tables and any padding between them.
    static_assert(sizeof resources % 32 != 0);
    DialogTemplate layout{};
    EXPECT_EQ(DialogFindTemplate(thisProgram(), "EMPTY", &layout), 1);
    EXPECT_EQ(DialogFindTemplate(thisProgram(), "FIELDS", &layout), 1);
}

TEST(Resources, NothingIsFoundWhereThereIsNoSoundTemplate) {
    DialogTemplate layout{};
    struct Row {
        const char* row;
        DialogModule module;
        const char* name;
    };
    const Row rows[] = {
        {"unknown name", thisProgram(), "NOSUCH"},
        {"record without the magic", thisProgram(), "NOMAGIC"},
        {"too many items", thisProgram(), "TOOMANY"},
        {"null name", thisProgram(), nullptr},
        {"null module", nullptr, "FIRST"},
        {"a module without resources", DialogModuleOf(reinterpret_cast<const void*>(&KernelAlloc)), "FIRST"},
        {"an address inside a module, not its start",
         reinterpret_cast<DialogModule>(reinterpret_cast<const char*>(thisProgram()) + 16), "FIRST"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        EXPECT_EQ(DialogFindTemplate(row.module, row.name, &layout), 0);
    }
    // FIRST can be found, so the 0 here comes from the null output pointer alone.
    EXPECT_EQ(DialogFindTemplate(thisProgram(), "FIRST", nullptr), 0);
    EXPECT_EQ(DialogModuleOf(nullptr), nullptr);
}

TEST(Resources, TextsWithoutTerminatorsAreCutToTheirArrays) {
    DialogTemplate layout{};
    ASSERT_EQ(DialogFindTemplate(thisProgram(), "UNENDED", &layout), 1);
    // The last byte of each array gives way to the terminator, which leaves DIALOG_TEXT_SIZE - 1
    // characters.
    EXPECT_EQ(std::string(layout.caption), std::string(DIALOG_TEXT_SIZE - 1, 'c'));
    EXPECT_EQ(std::string(layout.items[0].text), std::string(DIALOG_TEXT_SIZE - 1, 't'));
}

}  // namespace
