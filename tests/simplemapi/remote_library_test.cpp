// The remote-mail library and what it links (libetpan, GnuTLS, libcurl) are loaded by the
// first logon of an account on a server; sessions of local accounts never map them. Each
// test needs a process of its own, as ctest runs them.
#include "imap_mailbox.h"
#include "mapi_fixture.h"

#include <fstream>
#include <set>

namespace {

const std::set<std::string> kRemoteLibraries{"libostrelle-remote.so", "libetpan.so", "libgnutls.so",
                                             "libcurl-gnutls.so"};

// Those of kRemoteLibraries this process maps.
std::set<std::string> mappedRemoteLibraries() {
    std::set<std::string> found;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        for (const std::string& name : kRemoteLibraries)
            if (line.find("/" + name) != std::string::npos) found.insert(name);
    return found;
}

}  // namespace

class RemoteLibraryTest : public SimpleMapiTest {};

TEST_F(RemoteLibraryTest, LocalSessionsMapNone) {
    LHANDLE alice = logon("alice");
    Letter letter{"tea", "At four.", {{MAPI_TO, "Bob", "bob"}}, {}};
    ASSERT_EQ(letter.send(alice), SUCCESS_SUCCESS);
    LHANDLE bob = logon("bob");
    MessagePtr read = readOnly(bob);
    ASSERT_TRUE(read);
    EXPECT_STREQ(read->lpszSubject, "tea");
    EXPECT_EQ(mappedRemoteLibraries(), std::set<std::string>());
}

TEST_F(RemoteLibraryTest, ALogonOnAServerMapsThem) {
    ImapMailbox imap(postOffice(), "robin");
    ASSERT_TRUE(imap.ready()) << imap.why();
    ASSERT_EQ(mappedRemoteLibraries(), std::set<std::string>());
    logon("robin", ImapMailbox::password);
    EXPECT_EQ(mappedRemoteLibraries(), kRemoteLibraries);
}
