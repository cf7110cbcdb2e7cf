/*
 * Checks the cache that keeps the envelopes of messages in a file outside the Maildir and gives
 * one back only while the message's file is still the one it was stored for. The usual path is to
 * deliver a message, store an envelope with the identity its file has at that moment, let the
 * cache end or flush so that its file is written, change something, and look the envelope up
 * again. lookUp() and store() fetch the message's entry anew on each call, so they follow a file
 * that was renamed. A cache built in a block of its own stands for one process, the next one for a
 * later process.
 */
#include "envelope_cache.h"
#include "postoffice_fixture.h"

#include <sys/stat.h>

#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

class EnvelopeCacheTest : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        addUser("alice");
    }

public:  // for the rows of the table below
    // Made at first use, when SetUp() has added the account, and kept, so that deliveries,
    // removals and flushes in a test go by one Mailbox.
    postoffice::Mailbox& mailbox() { return mailbox_ ? *mailbox_ : mailbox_.emplace(postOffice().mailbox("alice")); }
    // The id has to be in the mailbox, as the result of find() is used unchecked; after remove()
    // an id must not be passed here. The entry is returned as a copy.
    postoffice::MessageEntry entryOf(const std::string& id) { return *mailbox().find(id); }
    fs::path cacheFile() { return postOffice().envelopeCacheFile(*postOffice().accounts().find("alice")); }
    // The envelope of id's message as its file is now.
    std::optional<postoffice::Envelope> lookUp(postoffice::EnvelopeCache& cache, const std::string& id) {
        postoffice::MessageEntry entry = entryOf(id);
        // The identity is passed as a function, which leaves it to the cache whether and when the
        // file is examined.
        return cache.find(entry, [&] { return mailbox().identify(entry); });
    }
    void store(postoffice::EnvelopeCache& cache, const std::string& id, postoffice::Envelope envelope) {
        postoffice::MessageEntry entry = entryOf(id);
        // The identity is taken now, so a change to the file after this call is what a later
        // lookup has to notice. The file must exist, as the result is used unchecked.
        cache.store(entry, *mailbox().identify(entry), std::move(envelope));
    }
    fs::path fileOf(const std::string& id) { return entryOf(id).path; }

private:
    std::optional<postoffice::Mailbox> mailbox_;
};

postoffice::Envelope sample(const std::string& subject) {
    // The message id is left out to show that a missing value comes back as missing. The extra
    // bytes need their length, 5 + 1 + 5 = 11, because a string made from the literal alone would
    // stop at the zero byte.
    return postoffice::Envelope{subject, "Sender", "sender@example.org", "2026/01/02 03:04", std::nullopt,
                                std::string("extra\0bytes", 11)};
}

// The default mode replaces the content and keeps the file itself; std::ios::app adds to its end
// instead.
void writeBytes(const fs::path& path, const std::string& bytes, std::ios::openmode mode = std::ios::trunc) {
    std::ofstream out(path, std::ios::binary | mode);
    out << bytes;
}

TEST_F(EnvelopeCacheTest, AnEnvelopeStaysFoundWhenTheMessageGetsFlags) {
    std::string id = deliver("alice", "Subject: one\r\n\r\nbody\r\n");
    postoffice::EnvelopeCache& cache = postoffice::EnvelopeCache::of(cacheFile());
    EXPECT_FALSE(lookUp(cache, id));
    store(cache, id, sample("one"));
    // A Maildir keeps flags in the file name, so this renames the file. The envelope must still be
    // found, which it would not be if the cache went by the full path.
    mailbox().markSeen(id);
    auto found = lookUp(cache, id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->subject, "one");
    EXPECT_EQ(found->extra, std::string("extra\0bytes", 11));
    EXPECT_FALSE(found->messageId);
    // The same file spelled with an extra "." must give the same object, or two caches in one
    // process would write over each other's file.
    EXPECT_EQ(&postoffice::EnvelopeCache::of(cacheFile().parent_path() / "." / cacheFile().filename()), &cache);
}

TEST_F(EnvelopeCacheTest, EnvelopesOutliveTheProcessOutsideTheMaildir) {
    std::string kept = deliver("alice", "Subject: kept\r\n\r\n");
    std::string gone = deliver("alice", "Subject: gone\r\n\r\n");
    std::string removed = deliver("alice", "Subject: removed\r\n\r\n");
    {
        postoffice::EnvelopeCache cache(cacheFile());
        store(cache, kept, sample("kept"));
        store(cache, gone, sample("gone"));
        store(cache, removed, sample("removed"));
    }  // written when the cache ends, as at the end of a process
    // The masks leave the plain permission bits, so these two lines demand exactly 0600 for the
    // file and 0700 for its folder.
    EXPECT_EQ(fs::status(cacheFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(cacheFile().parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    {
        postoffice::EnvelopeCache cache(cacheFile());
        EXPECT_EQ(cache.size(), 3u);
        EXPECT_EQ(lookUp(cache, kept)->senderAddress, "sender@example.org");
        // Two envelopes leave in different ways: this one by forget(), the other because its
        // message is no longer in the mailbox passed to flush(). Of the three in the file, one
        // remains.
        cache.forget(entryOf(gone));
        ASSERT_TRUE(mailbox().remove(removed));
        cache.flush(mailbox());  // the removed message's envelope goes with the listing
    }
    postoffice::EnvelopeCache cache(cacheFile());
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_FALSE(lookUp(cache, gone));
    EXPECT_EQ(lookUp(cache, kept)->subject, "kept");
    cache.clear();
    // A second cache reads the file while the first still exists, so clear() has to reach the disk
    // at once and not wait for the destructor.
    EXPECT_EQ(postoffice::EnvelopeCache(cacheFile()).size(), 0u);
    // The cache file must not lie among the Maildir's own folders, where other mail programs may
    // look.
    for (const auto& item : fs::directory_iterator(maildir("alice")))
        EXPECT_TRUE(item.is_directory()) << item.path() << " in the Maildir";
}

// Whatever happened to the message file or to the cache file since the envelope was
// stored, it is given only while it is the message's own.
TEST_F(EnvelopeCacheTest, AnEnvelopeIsGivenOnlyForTheFileItWasRecordedFor) {
    struct Row {
        const char* what;
        std::function<void(EnvelopeCacheTest&, const std::string& id)> change;
        bool found;
    };
    const Row rows[] = {
        {"nothing changed", [](EnvelopeCacheTest&, const std::string&) {}, true},
        {"replaced by another file (sed -i)",
         [](EnvelopeCacheTest& test, const std::string& id) {
             // The rename puts another file under the old name. Name and size both agree with what
             // was stored, so the identity has to tell the two apart by something else.
             fs::path file = test.fileOf(id);
             writeBytes(file.string() + ".new", "Subject: ONE\r\n\r\nbody\r\n");  // the same size
             fs::rename(file.string() + ".new", file);
         },
         false},
        {"rewritten in place", [](EnvelopeCacheTest& test,
                                  const std::string& id) { writeBytes(test.fileOf(id), "Subject: other\r\n\r\n"); },
         false},
        {"grown in place",
         [](EnvelopeCacheTest& test, const std::string& id) { writeBytes(test.fileOf(id), "more\r\n", std::ios::app); },
         false},
        {"a byte of the cache file forged",
         [](EnvelopeCacheTest& test, const std::string&) {
             std::fstream file(test.cacheFile(), std::ios::in | std::ios::out | std::ios::binary);
             // A file stream has one position for reading and writing, so going to the end first
             // gives the size. In a file of 200 bytes the byte at offset 170 would be overwritten.
             file.seekg(0, std::ios::end);
             file.seekp(static_cast<std::streamoff>(file.tellg()) - 30);  // inside the record's data
             file.put('X');
         },
         false},
        {"the cache file cut short",
         [](EnvelopeCacheTest& test, const std::string&) {
             // One missing byte leaves the last record incomplete, and the file holds only the one
             // envelope, so nothing is left to find.
             fs::resize_file(test.cacheFile(), fs::file_size(test.cacheFile()) - 1);
         },
         false},
        {"the cache file emptied", [](EnvelopeCacheTest& test, const std::string&) { writeBytes(test.cacheFile(), ""); },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row has a message of its own and ends by clearing the cache and removing that
        // message, so no row can find what an earlier one left.
        std::string id = deliver("alice", "Subject: one\r\n\r\nbody\r\n");
        {
            postoffice::EnvelopeCache cache(cacheFile());
            store(cache, id, sample("one"));
        }
        // The change is made while no cache is open: the one above has written its file, and the
        // one below knows only what it reads from there.
        row.change(*this, id);
        postoffice::EnvelopeCache cache(cacheFile());
        EXPECT_EQ(lookUp(cache, id).has_value(), row.found);
        cache.clear();
        ASSERT_TRUE(mailbox().remove(id));
    }
}

// What was added since the file was written is held in blocks of the cache's own: envelopes
// many blocks' worth, one larger than a block, one stored twice and one forgotten are found
// as last stored, before the file is written and after.
TEST_F(EnvelopeCacheTest, AddedEnvelopesAreFoundAsLastStoredAcrossBlocks) {
    struct Row {
        size_t extraSize;
        bool storedAgain;
        bool forgotten;
    };
    // 300 << 10 is 307,200 bytes and 3 << 20 is 3,145,728. The last row starts with no extra bytes
    // at all and gets 7 when it is stored again.
    const Row rows[] = {{300 << 10, false, false}, {300 << 10, true, false}, {300 << 10, false, true},
                        {3 << 20, false, false},   {300 << 10, false, false}, {0, true, false}};
    std::vector<std::string> ids;
    auto envelopeOf = [](size_t index, size_t extraSize, bool again) {
        postoffice::Envelope envelope = sample((again ? "again " : "first ") + std::to_string(index));
        // Each row is filled with its own letter, row 1 with 'b', so bytes taken from a
        // neighbour's place would show in the comparison.
        envelope.extra = std::string(extraSize, static_cast<char>('a' + index));
        return envelope;
    };
    postoffice::EnvelopeCache cache(cacheFile());
    for (size_t index = 0; index < std::size(rows); ++index) {
        ids.push_back(deliver("alice", "Subject: m" + std::to_string(index) + "\r\n\r\n"));
        store(cache, ids[index], envelopeOf(index, rows[index].extraSize, false));
    }
    // The second round starts only after all rows are stored, so a repeated envelope lies behind
    // the others and not next to its first version. The 7 bytes more keep an old length from
    // passing for the new one.
    for (size_t index = 0; index < std::size(rows); ++index) {
        if (rows[index].storedAgain) store(cache, ids[index], envelopeOf(index, rows[index].extraSize + 7, true));
        if (rows[index].forgotten) cache.forget(entryOf(ids[index]));
    }
    auto expectAsStored = [&](postoffice::EnvelopeCache& looked) {
        for (size_t index = 0; index < std::size(rows); ++index) {
            SCOPED_TRACE(index);
            std::optional<postoffice::Envelope> found = lookUp(looked, ids[index]);
            // A failed ASSERT leaves only this lambda, so the later calls still run and show in
            // which state of the cache the trouble begins.
            ASSERT_EQ(found.has_value(), !rows[index].forgotten);
            if (!found) continue;
            postoffice::Envelope expected =
                rows[index].storedAgain ? envelopeOf(index, rows[index].extraSize + 7, true)
                                        : envelopeOf(index, rows[index].extraSize, false);
            EXPECT_EQ(found->subject, expected.subject);
            EXPECT_EQ(found->senderAddress, expected.senderAddress);
            EXPECT_EQ(found->extra, expected.extra);
        }
    };
    expectAsStored(cache);
    cache.flush(mailbox());
    expectAsStored(cache);
    // The first cache still exists here, so the file read now is what flush() wrote, not what a
    // destructor adds.
    postoffice::EnvelopeCache reopened(cacheFile());
    expectAsStored(reopened);
}

// A batch is looked up at once as each message would be alone: envelopes added since the
// file was written and those in it, of files as they were and of files changed since.
TEST_F(EnvelopeCacheTest, ABatchIsLookedUpAsEachMessageAlone) {
    struct Row {
        const char* what;
        bool written;  // in the file, not only added since
        bool stored;
        bool changed;  // the file rewritten after its envelope was stored
    };
    // "written" puts an envelope in the file through the first cache. A row stored but not written
    // is added to the second cache, which is not flushed, so one batch mixes both sources.
    const Row rows[] = {{"in the file", true, true, false},        {"in the file, changed", true, true, true},
                        {"added", false, true, false},             {"added, changed", false, true, true},
                        {"never stored", false, false, false}};
    std::vector<std::string> ids;
    for (const Row& row : rows) ids.push_back(deliver("alice", std::string("Subject: ") + row.what + "\r\n\r\n"));
    {
        postoffice::EnvelopeCache cache(cacheFile());
        for (size_t index = 0; index < std::size(rows); ++index)
            if (rows[index].written) store(cache, ids[index], sample(rows[index].what));
    }
    postoffice::EnvelopeCache cache(cacheFile());
    std::vector<postoffice::MessageEntry> entries;
    for (size_t index = 0; index < std::size(rows); ++index) {
        // Storing comes before the rewrite, so the identity kept is that of the old file and the
        // lookup has to refuse it.
        if (rows[index].stored && !rows[index].written) store(cache, ids[index], sample(rows[index].what));
        if (rows[index].changed) writeBytes(fileOf(ids[index]), "Subject: changed since\r\n\r\n");
        entries.push_back(entryOf(ids[index]));
    }
    // The pointers are taken in a loop of their own, because push_back() may move the entries and
    // would leave earlier pointers dangling.
    std::vector<const postoffice::MessageEntry*> batch;
    for (const postoffice::MessageEntry& entry : entries) batch.push_back(&entry);
    // The results start out filled, so find() has to reset the places it finds nothing for and not
    // just set the others.
    std::vector<std::optional<postoffice::Envelope>> found(batch.size(), sample("left from before"));
    // The callback gets a position in the batch, which is the same position in entries.
    cache.find(batch, [&](size_t index) { return mailbox().identify(entries[index]); }, found);
    for (size_t index = 0; index < std::size(rows); ++index) {
        SCOPED_TRACE(rows[index].what);
        bool expected = rows[index].stored && !rows[index].changed;
        ASSERT_EQ(found[index].has_value(), expected);
        if (expected) {
            EXPECT_EQ(found[index]->subject, rows[index].what);
        }
        // The same cache is asked again message by message; the batch lookup must not have changed
        // what it holds.
        EXPECT_EQ(lookUp(cache, ids[index]).has_value(), expected);
    }
}

TEST_F(EnvelopeCacheTest, AnUnusableFileLeavesTheCacheInMemory) {
    std::string id = deliver("alice", "Subject: one\r\n\r\n");
    // A folder under the file's name can be neither read nor written as a file. The store and the
    // flush must go through without an exception, and the envelope must remain in memory.
    fs::create_directories(cacheFile());  // cannot be an index
    postoffice::EnvelopeCache cache(cacheFile());
    store(cache, id, sample("one"));
    cache.flush(mailbox());
    EXPECT_EQ(lookUp(cache, id)->subject, "one");
}

TEST_F(EnvelopeCacheTest, ALinkInPlaceOfTheFileIsNotFollowed) {
    std::string id = deliver("alice", "Subject: one\r\n\r\n");
    fs::path victim = root() / "victim";
    writeBytes(victim, "keep me");
    {
        // This first cache writes a real file and so makes sure that the folder the link is put
        // into exists.
        postoffice::EnvelopeCache cache(cacheFile());
        store(cache, id, sample("one"));
    }
    fs::remove(cacheFile());
    fs::create_symlink(victim, cacheFile());
    postoffice::EnvelopeCache cache(cacheFile());
    // The link's target holds no cache, so nothing may be found through it.
    EXPECT_FALSE(lookUp(cache, id));
    store(cache, id, sample("one"));
    cache.flush(mailbox());
    // The target is read by its own path, so the test holds whether the flush replaces the link or
    // leaves it alone.
    std::ifstream in(victim);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "keep me");
}

}  // namespace
