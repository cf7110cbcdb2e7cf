#include "module_resources.h"

#include "elf_sections.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <strings.h>

namespace dialogs {
namespace {

// The file a module was loaded from; the executable itself has no name of its own in the
// loader's list.
std::optional<std::string> moduleFile(DialogModule module) {
    if (module == nullptr) return std::nullopt;
    Dl_info info{};
    void* extra = nullptr;
    if (::dladdr1(module, &info, &extra, RTLD_DL_LINKMAP) == 0 || info.dli_fbase != module)
        return std::nullopt;
    const auto* map = static_cast<const link_map*>(extra);
    if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') return std::string("/proc/self/exe");
    return std::string(map->l_name);
}

template <size_t N>
void terminate(char (&text)[N]) {
    text[N - 1] = '\0';
}

// A record read from a file: its texts may lack terminators and its count may lie.
bool makeSound(DialogTemplate& layout) {
    if (layout.itemCount > DIALOG_MAX_ITEMS) return false;
    terminate(layout.name);
    terminate(layout.caption);
    for (DialogItemTemplate& item : layout.items) terminate(item.text);
    return true;
}

}  // namespace

std::optional<DialogTemplate> findTemplate(DialogModule module, const char* resourceName) {
    if (resourceName == nullptr) return std::nullopt;
    std::optional<std::string> file = moduleFile(module);
    if (!file) return std::nullopt;
    auto section = readElfSection(file->c_str(), DIALOG_RESOURCE_SECTION);
    if (!section) return std::nullopt;
    // Tables of several objects lie one after the other, each aligned as its compiler chose,
    // so between records the search moves on by the record's own alignment.
    size_t step = alignof(DialogTemplate);
    for (size_t at = 0; section->size() - at >= sizeof(DialogTemplate);) {
        DialogTemplate layout;
        std::memcpy(&layout, section->data() + at, sizeof layout);
        if (std::memcmp(layout.magic, DIALOG_TEMPLATE_MAGIC, sizeof layout.magic) != 0) {
            at += step;
            continue;
        }
        at += sizeof(DialogTemplate);
        if (makeSound(layout) && ::strcasecmp(layout.name, resourceName) == 0) return layout;
    }
    return std::nullopt;
}

}  // namespace dialogs

extern "C" {

DialogModule DialogModuleOf(const void* address) {
    Dl_info info{};
    if (address == nullptr || ::dladdr(address, &info) == 0) return nullptr;
    return static_cast<DialogModule>(info.dli_fbase);
}

int DialogFindTemplate(DialogModule module, const char* resourceName, DialogTemplate* out) {
    if (out == nullptr) return 0;
    std::optional<DialogTemplate> layout = dialogs::findTemplate(module, resourceName);
    if (!layout) return 0;
    *out = *layout;
    return 1;
}

}  // extern "C"
