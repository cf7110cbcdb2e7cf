#include "envelope_cache.h"
#include "postoffice_fixture.h"

namespace {

class EnvelopeCacheTest : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        addUser("alice");
    }
    postoffice::MessageEntry entryOf(const std::string& id) { return *postOffice().mailbox("alice").find(id); }
};

postoffice::Envelope sample(const std::string& subject) {
    return postoffice::Envelope{subject, "Sender", "sender@example.org", "2026/01/02 03:04", std::nullopt,
                                std::string("extra\0bytes", 11)};
}

TEST_F(EnvelopeCacheTest, AnEnvelopeStaysFoundWhenTheMessageGetsFlags) {
    std::string id = deliver("alice", "Subject: one\r\n\r\nbody\r\n");
    auto& cache = postoffice::EnvelopeCache::of(maildir("alice"));
    EXPECT_FALSE(cache.find(entryOf(id)));
    cache.store(entryOf(id), sample("one"));
    postOffice().mailbox("alice").markSeen(id);
    auto found = cache.find(entryOf(id));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->subject, "one");
    EXPECT_EQ(found->extra, std::string("extra\0bytes", 11));
    EXPECT_FALSE(found->messageId);
    EXPECT_EQ(&postoffice::EnvelopeCache::of(maildir("alice") / "."), &cache);
}

TEST_F(EnvelopeCacheTest, EnvelopesOutliveTheProcessInTheMaildir) {
    std::string kept = deliver("alice", "Subject: kept\r\n\r\n");
    std::string gone = deliver("alice", "Subject: gone\r\n\r\n");
    {
        postoffice::EnvelopeCache cache(maildir("alice"));
        cache.store(entryOf(kept), sample("kept"));
        cache.store(entryOf(gone), sample("gone"));
    }  // written when the cache ends, as at the end of a process
    {
        postoffice::EnvelopeCache cache(maildir("alice"));
        EXPECT_EQ(cache.size(), 2u);
        EXPECT_EQ(cache.find(entryOf(kept))->senderAddress, "sender@example.org");
        cache.forget(entryOf(gone));
        cache.flush();
    }
    postoffice::EnvelopeCache cache(maildir("alice"));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_FALSE(cache.find(entryOf(gone)));
    cache.clear();
    EXPECT_EQ(postoffice::EnvelopeCache(maildir("alice")).size(), 0u);
    EXPECT_EQ(postOffice().mailbox("alice").messages().size(), 2u) << "the cache file is no message";
}

TEST_F(EnvelopeCacheTest, AnUnusableFileLeavesTheCacheInMemory) {
    std::string id = deliver("alice", "Subject: one\r\n\r\n");
    std::filesystem::create_directory(maildir("alice") / "ostrelle-envelopes.db");  // cannot be a database
    postoffice::EnvelopeCache cache(maildir("alice"));
    cache.store(entryOf(id), sample("one"));
    cache.flush();
    EXPECT_EQ(cache.find(entryOf(id))->subject, "one");
}

}  // namespace
