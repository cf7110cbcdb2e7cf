#include "address_books.h"

#include <vector>

namespace ostrelle {

namespace {

constexpr uint16_t batch = 16;
constexpr uint32_t nameSize = sizeof(VimName::value);

}  // namespace

VimStatus forEachEntry(VimAddressBook* book, uint32_t filter, const std::function<void(const BookEntry&)>& each) {
    std::vector<char> names(size_t{batch} * nameSize);
    std::vector<uint32_t> types(batch);
    std::vector<VimAddress> addresses(batch);
    VimAttributeDescriptor attributes[] = {
        {VIM_AB_ATTR_NAME, nameSize, names.data()},
        {VIM_AB_ATTR_TYPE, sizeof(uint32_t), types.data()},
        {VIM_AB_ATTR_ADDRESS, sizeof(VimAddress), addresses.data()},
    };
    VimReference position{};
    for (uint16_t more = 1; more != 0;) {
        uint16_t count = batch;
        VimStatus status = VIMENUMERATEADDRESSBOOKENTRIES(book, VimReference{}, nullptr, &position, 1, 3, attributes,
                                                          &count, filter, nullptr, &more);
        if (status != VIM_SUCCESS) return status;
        for (uint16_t i = 0; i < count; ++i)
            each(BookEntry{&names[size_t{i} * nameSize], types[i], addresses[i].value});
    }
    return VIM_SUCCESS;
}

}  // namespace ostrelle
