// The listing a mailbox keeps in the post office's cache folder: taken by a later Mailbox
// object (as by a later process) only while the folders are as the listing was read from
// them, never when damaged, and written only for a listing read from settled folders.
#include "postoffice_fixture.h"

#include "listing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

postoffice::FolderState stateOf(const fs::path& folder) {
    struct stat status {};
    EXPECT_EQ(::stat(folder.c_str(), &status), 0) << folder;
    return {status.st_mtim, status.st_ctim, status.st_size, status.st_dev, status.st_ino};
}

// Everything a listing tells of each message, a line each.
std::string described(const std::vector<postoffice::MessageEntry>& entries) {
    std::string text;
    for (const postoffice::MessageEntry& entry : entries)
        text += entry.id + " " + entry.path + " " + entry.baseName + " [" + entry.flags + "] " +
                (entry.inNew ? "new " : "cur ") + std::to_string(entry.delivered) + " " + std::to_string(entry.inode) +
                "\n";
    return text;
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

struct Listing {
    std::vector<postoffice::ListedMessage> entries;
    std::string names;
};

class ListingFileTest : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        addUser("alice");
        for (int i = 0; i < 4; ++i) ids_.push_back(deliver("alice", "Subject: " + std::to_string(i) + "\n\nbody\n"));
        postoffice::Mailbox(maildir("alice")).markSeen(ids_[1]);
        writeBytes(maildir("alice") / "cur" / "1600000000.M1P1Q1.elsewhere:2,FS", "Subject: other tool\n\nx\n");
        file_ = postoffice::listingFileBeside(postOffice().envelopeCacheFile(*postOffice().accounts().find("alice")));
    }

    // Past a clock tick of the folders' last change, so that a listing read now is settled.
    static void settle() { usleep(50'000); }
    const fs::path& file() const { return file_; }
    // What reading the folders gives.
    std::string truth() { return described(postoffice::Mailbox(maildir("alice")).messages()); }
    // What a new Mailbox object that keeps its listing in the file gives.
    std::string kept() { return described(keeping().messages()); }
    postoffice::Mailbox keeping() {
        postoffice::Mailbox box(maildir("alice"));
        box.keepListingIn(file_);
        return box;
    }
    // Lists through a new object and saves the listing; whether a file was written.
    bool saved() {
        fs::remove(file_);
        postoffice::Mailbox box = keeping();
        box.messages();
        box.saveListing();
        return fs::exists(file_);
    }
    // The listing in the file, as recorded for the folders as they are now.
    Listing readBack() {
        Listing listing;
        EXPECT_TRUE(postoffice::readListingFile(file_, stateOf(maildir("alice") / "new"),
                                                stateOf(maildir("alice") / "cur"), listing.entries, listing.names));
        return listing;
    }
    void rewrite(const Listing& listing) {
        postoffice::writeListingFile(file_, stateOf(maildir("alice") / "new"), stateOf(maildir("alice") / "cur"),
                                     listing.entries, listing.names);
    }
    // A file recorded for the folders as they are now (settled), but without the listing's
    // second message: whoever takes the file shows that.
    std::string plantListingWithoutSecond() {
        EXPECT_TRUE(saved());
        Listing listing = readBack();
        listing.entries.erase(listing.entries.begin() + 1);
        rewrite(listing);
        std::vector<postoffice::MessageEntry> entries = postoffice::Mailbox(maildir("alice")).messages();
        entries.erase(entries.begin() + 1);
        return described(entries);
    }

    std::vector<std::string> ids_;

private:
    fs::path file_;
};

TEST_F(ListingFileTest, AnUnchangedMaildirsListingIsTakenFromTheFileAsReadingTheFoldersGivesIt) {
    settle();
    ASSERT_TRUE(saved());
    EXPECT_EQ((fs::status(file()).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(kept(), truth());
    EXPECT_EQ(readBack().entries.size(), 5u);

    std::string planted = plantListingWithoutSecond();
    EXPECT_EQ(kept(), planted) << "the file is what the later object lists";
    EXPECT_NE(planted, truth());
}

// A change by plain file operations after the listing was kept, as another Maildir tool
// makes it: a later object reads the folders instead.
TEST_F(ListingFileTest, AfterAChangeToTheFoldersTheFileIsNotTaken) {
    const fs::path folder = maildir("alice");
    auto nameIn = [&](const char* part, size_t position) {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(folder / part)) names.push_back(item.path().filename());
        std::sort(names.begin(), names.end());
        return names.at(position);
    };
    struct Row {
        const char* row;
        std::function<void()> change;
    };
    const Row rows[] = {
        {"a message added to new/", [&] { writeBytes(folder / "new" / "1700000000.M2P2Q2.elsewhere", "Subject: new\n\nx\n"); }},
        {"a message removed from cur/", [&] { fs::remove(folder / "cur" / nameIn("cur", 0)); }},
        {"a flag set by renaming in cur/",
         [&] { fs::rename(folder / "cur" / nameIn("cur", 0), folder / "cur" / (nameIn("cur", 0) + "R")); }},
        {"a message moved from new/ to cur/",
         [&] { fs::rename(folder / "new" / nameIn("new", 0), folder / "cur" / (nameIn("new", 0) + ":2,S")); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        settle();
        ASSERT_TRUE(saved());
        std::string before = truth();
        row.change();
        ASSERT_NE(truth(), before);
        EXPECT_EQ(kept(), truth());
    }
}

// Each damage to a file that, whole, would be taken (it lacks a message the folders hold).
TEST_F(ListingFileTest, ADamagedListingFileIsNotTaken) {
    // The edit gets the file's bytes and where its records begin.
    auto editBytes = [&](std::function<void(std::string&, size_t)> edit) {
        return [this, edit] {
            std::string bytes = wholeFile(file());
            Listing listing = readBack();
            edit(bytes, bytes.size() - sizeof(uint64_t) - listing.names.size() -
                            listing.entries.size() * sizeof(postoffice::ListedMessage));
            writeBytes(file(), bytes);
        };
    };
    auto editListing = [&](std::function<void(Listing&)> edit) {
        return [this, edit] {
            Listing listing = readBack();
            edit(listing);
            rewrite(listing);
        };
    };
    struct Row {
        const char* row;
        std::function<void()> damage;
    };
    const Row rows[] = {
        {"a byte of a record changed", editBytes([](std::string& b, size_t records) { b[records + 9] ^= 1; })},
        {"a byte of the names changed", editBytes([](std::string& b, size_t) { b[b.size() - 20] ^= 1; })},
        {"a byte of the checksum changed", editBytes([](std::string& b, size_t) { b.back() ^= 1; })},
        {"the magic changed", editBytes([](std::string& b, size_t) { b[0] ^= 1; })},
        {"cut short", editBytes([](std::string& b, size_t) { b.pop_back(); })},
        {"cut within the header", editBytes([](std::string& b, size_t records) { b.resize(records / 2); })},
        {"a byte more", editBytes([](std::string& b, size_t) { b.push_back('\0'); })},
        {"empty", editBytes([](std::string& b, size_t) { b.clear(); })},
        {"a name beyond the names", editListing([](Listing& l) { l.entries[0].nameOffset = l.names.size(); })},
        {"a name running past the names",
         editListing([](Listing& l) { l.entries.back().nameLength = l.names.size() - l.entries.back().nameOffset + 1; })},
        {"a name without flags longer than the name",
         editListing([](Listing& l) { l.entries[0].baseLength = l.entries[0].nameLength + 1; })},
        {"records out of order", editListing([](Listing& l) { std::swap(l.entries[0], l.entries[1]); })},
        {"a record twice", editListing([](Listing& l) { l.entries[1] = l.entries[0]; })},
    };
    settle();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        ASSERT_EQ(kept(), plantListingWithoutSecond()) << "the file as planted is taken";
        row.damage();
        EXPECT_EQ(kept(), truth());
    }
}

TEST_F(ListingFileTest, OnlyAListingReadFromSettledFoldersAndUnchangedSinceIsWrittenOnce) {
    struct Row {
        const char* row;
        bool fromFile;  // a file kept before the listing was read
        std::function<void(postoffice::Mailbox&)> after;
        bool written;
    };
    const Row rows[] = {
        {"read from settled folders", false, [](postoffice::Mailbox&) {}, true},
        {"taken from the file", true, [](postoffice::Mailbox&) {}, false},
        {"saved already", false, [&](postoffice::Mailbox& box) { box.saveListing(); fs::remove(file()); }, false},
        {"a message marked seen by the mailbox", false, [&](postoffice::Mailbox& box) { box.markSeen(ids_[0]); }, false},
        {"a message removed by the mailbox", false, [&](postoffice::Mailbox& box) { box.remove(ids_[2]); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        settle();
        if (row.fromFile) {
            ASSERT_TRUE(saved());
        } else {
            fs::remove(file());
        }
        postoffice::Mailbox box = keeping();
        box.messages();
        fs::remove(file());
        row.after(box);
        box.saveListing();
        EXPECT_EQ(fs::exists(file()), row.written);
    }
}

// Folders whose last change is not a clock tick older than the listing: the folder's time
// set ahead of the clock, so that no pause of the machine makes it look older.
TEST_F(ListingFileTest, AListingOfUnsettledFoldersIsNotWritten) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const struct timespec ahead[2] = {{now.tv_sec + 3600, 0}, {now.tv_sec + 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (maildir("alice") / "new").c_str(), ahead, 0), 0);
    EXPECT_FALSE(saved());
}

}  // namespace
