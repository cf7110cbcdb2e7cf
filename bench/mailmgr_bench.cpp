// Name-service speed over books of growing size, in one run.
//
//   mailmgr_bench [COUNT ...]      (default: 1000 10000)
//
// For each COUNT: a public list of COUNT stored entries (written straight into the
// directory), then, through the exports, a walk of the list with NSGETENTRIES; a walk that
// finds every entry by its index the way the address book resolves a reference (place,
// seek, read, open, read the name, close); and the creation of 200 more entries from the
// template into the user's personal book (sessions write no other), each stored in its
// own transaction. Entries per second for each, and the ratio
// of the largest to the smallest book for the index walk (flat means each step costs the
// same whatever the book's size).
#include "bench_support.h"
#include "directory.h"
#include "mailmgr.h"
#include "workstation.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace bench;

constexpr int kCreated = 200;

uint32_t word(const void* at) {
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// The data of field id in a block (the nested block itself for an entry record).
const uint8_t* field(const void* block, uint32_t id) {
    const auto* body = static_cast<const uint8_t*>(block) + 8;
    const uint8_t* index = body + word(body);
    for (uint32_t k = 0; k < word(index); ++k) {
        const uint8_t* entry = index + 4 + 12 * k;
        if (word(entry) != id) continue;
        const uint8_t* record = body + word(entry + 8);
        return (id & NS_FIELD_NESTED_MASK) == NS_FIELD_ENTRY_RECORD ? record : record + 8;
    }
    return nullptr;
}

void fail(const char* what) {
    std::fprintf(stderr, "mailmgr_bench: %s failed\n", what);
    std::exit(1);
}

void fillBook(postoffice::PostOffice& office, int count) {
    postoffice::Directory directory(office);
    const postoffice::Book book = directory.publicBook();
    for (int i = 0; i < count; ++i) {
        const std::string name = "Entry " + std::to_string(i);
        postoffice::Fields fields;
        fields[NS_FIELD_NAME] = postoffice::FieldData(name.begin(), name.end() + 1);
        directory.create(book.id, false, fields);
    }
}

struct Session {
    NSHANDLE mail = 0;
    NSHANDLE session = 0;
    NSHANDLE hierarchy = 0;
    std::vector<uint8_t> publicBook;
    std::vector<uint8_t> personalBook;
};

// A copy of the identifier record of the hierarchy's next book: the block is the name
// service's only until the list moves.
std::vector<uint8_t> nextBook(NSHANDLE hierarchy) {
    void* block = nullptr;
    if (NSGETENTRIES(hierarchy, 1, &block)) fail("the hierarchy");
    const uint8_t* record = field(field(block, NS_FIELD_ENTRY_RECORD), NS_FIELD_IDENTIFIER);
    return std::vector<uint8_t>(record, record + word(record));
}

Session logOn() {
    Session s;
    uint32_t unused = 0;
    if (LOGON(nullptr, nullptr, nullptr, nullptr, 3, 8, nullptr, &s.mail) || NSBEGINSESSION(s.mail, &s.session) ||
        NSOPENHIERARCHY(s.session, &unused, &s.hierarchy))
        fail("logon");
    s.publicBook = nextBook(s.hierarchy);
    s.personalBook = nextBook(s.hierarchy);
    return s;
}

NSHANDLE openBook(const Session& s) {
    NSHANDLE list = 0;
    uint32_t unused = 0;
    if (NSOPENLIST(s.session, 0, 0, s.publicBook.data(), 0, 0, 0, &unused, &list)) fail("NSOPENLIST");
    return list;
}

double walk(const Session& s) {
    NSHANDLE list = openBook(s);
    const auto start = Clock::now();
    void* block = nullptr;
    int read = 0;
    while (NSGETENTRIES(list, 1, &block) == NS_SUCCESS) ++read;
    const double seconds = secondsSince(start);
    NSCLOSELIST(list);
    return read / seconds;
}

double walkByIndex(const Session& s, int count) {
    NSHANDLE list = openBook(s);
    const NSFraction start{0, 1};
    const auto began = Clock::now();
    for (int i = 0; i < count; ++i) {
        int32_t moved = 0;
        void* block = nullptr;
        NSHANDLE entry = 0;
        void* record = nullptr;
        if (NSSETFRACPOS(list, &start) || NSLISTSEEK(list, i, &moved) > NS_END_OF_LIST ||
            NSGETENTRIES(list, 1, &block) ||
            NSOPENENTRY(s.session, field(field(block, NS_FIELD_ENTRY_RECORD), NS_FIELD_IDENTIFIER), 1, &entry) ||
            NSGETONEFIELD(entry, NS_FIELD_NAME, &record))
            fail("the index walk");
        NSCLOSEENTRY(entry, 0);
    }
    const double seconds = secondsSince(began);
    NSCLOSELIST(list);
    return count / seconds;
}

double create(const Session& s) {
    NSHANDLE classes = 0;
    uint32_t unused = 0;
    void* block = nullptr;
    NSHANDLE templateEntry = 0;
    void* fields = nullptr;
    if (NSOPENCLASSLIST(s.session, &unused, &classes) || NSGETENTRIES(classes, 1, &block) ||
        NSOPENENTRY(s.session, field(field(block, NS_FIELD_ENTRY_RECORD), NS_FIELD_IDENTIFIER), 0, &templateEntry) ||
        NSGETALLFIELDS(templateEntry, &fields))
        fail("the template");
    const auto start = Clock::now();
    for (int i = 0; i < kCreated; ++i) {
        const std::string name = "New " + std::to_string(i);
        NSHANDLE entry = 0;
        if (NSCREATEENTRY(s.session, s.personalBook.data(), fields, &entry) ||
            NSSETONEFIELD(entry, NS_FIELD_NAME, static_cast<uint32_t>(name.size() + 1), name.c_str()) ||
            NSCLOSEENTRY(entry, 1))
            fail("a creation");
    }
    const double seconds = secondsSince(start);
    NSCLOSEENTRY(templateEntry, 0);
    NSCLOSELIST(classes);
    return kCreated / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {1000, 10000};
    const fs::path root = makeTempFolder("bench");
    std::vector<double> indexRates;
    std::printf("%10s %14s %14s %14s\n", "entries", "walk/s", "by index/s", "created/s");
    for (int count : counts) {
        postoffice::PostOffice office = makePostOffice(root / std::to_string(count), {{"bench", ""}});
        fillBook(office, count);
        postoffice::setWorkstationUser("bench");
        Session s = logOn();
        const double walked = walk(s);
        const double indexed = walkByIndex(s, count);
        const double created = create(s);
        indexRates.push_back(indexed);
        std::printf("%10d %14.0f %14.0f %14.0f\n", count, walked, indexed, created);
        NSCLOSELIST(s.hierarchy);
        NSENDSESSION(s.session);
        LOGOFF(&s.mail, 0);
    }
    if (indexRates.size() > 1)
        std::printf("index walk, largest book against smallest: %.2f of the rate\n", indexRates.back() / indexRates.front());
    fs::remove_all(root);
    return 0;
}
