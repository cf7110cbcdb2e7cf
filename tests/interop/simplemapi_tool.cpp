// Simple MAPI driven from the command line, for the Python interoperability test. Works on
// the post office named by OSTRELLE_POSTOFFICE.
//
//   simplemapi_tool setup                  makes the post office with users alice, bob, carol
//   simplemapi_tool read LOGIN             reads every message of LOGIN's inbox (peeking)
//   simplemapi_tool send LOGIN [--subject S] [--note N] [--to A] [--cc A] [--bcc A]
//                   [--file PATH] [--file PATH=NAME] ...
//
// read prints one "key hex" line per field, each value as the hex of its bytes (so any
// byte survives), and "message" before each message; "-" stands for a null text.
#include "postoffice.h"
#include "simplemapi.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Going through unsigned char matters where char is signed: a byte from 0x80 up would otherwise
// give a negative index. The byte 0xC3 becomes "c3", from 12 and 3.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// An empty text prints nothing after the space, so a reader can tell it from a null one.
void field(const char* key, const char* text) {
    std::printf("%s %s\n", key, text == nullptr ? "-" : hex(text).c_str());
}

// Stream buffer iterators take the bytes as they are, white space included. A file that can't be
// opened gives an empty string.
std::string fileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Ends the program with status 2 when the logon fails, so callers can use the session without a
// check. No password is passed, so the login must belong to an account that needs none.
LHANDLE logon(const char* login) {
    LHANDLE session = 0;
    ULONG result = MAPILogon(0, login, nullptr, 0, 0, &session);
    if (result != SUCCESS_SUCCESS) {
        std::fprintf(stderr, "MAPILogon: %u\n", result);
        std::exit(2);
    }
    return session;
}

int setup() {
    postoffice::PostOffice office;
    office.init();
    office.addAccount("alice", "Alice Archer", std::nullopt);
    // The literal is split after \xA4 because a hex escape takes as many hex digits as follow, and
    // the "c" of "cker" would be read as one. The two bytes are a UTF-8 letter, which gives the
    // test a name outside ASCII.
    office.addAccount("bob", "Bob B\xC3\xA4" "cker", std::nullopt);
    office.addAccount("carol", "Carol Cole", std::nullopt);
    return 0;
}

void printMessage(const MapiMessage& message) {
    std::printf("message\n");
    field("subject", message.lpszSubject);
    field("note", message.lpszNoteText);
    field("date", message.lpszDateReceived);
    std::printf("unread %d\n", (message.flFlags & MAPI_UNREAD) != 0 ? 1 : 0);
    // The originator may be absent, and then both "from" lines are left out.
    if (message.lpOriginator != nullptr) {
        field("from-name", message.lpOriginator->lpszName);
        field("from-address", message.lpOriginator->lpszAddress);
    }
    for (ULONG i = 0; i < message.nRecipCount; ++i) {
        std::printf("recipient %u\n", message.lpRecips[i].ulRecipClass);
        field("recipient-name", message.lpRecips[i].lpszName);
        field("recipient-address", message.lpRecips[i].lpszAddress);
    }
    for (ULONG i = 0; i < message.nFileCount; ++i) {
        field("file-name", message.lpFiles[i].lpszFileName);
        // Prints the attachment's contents, read from the file the library names. The path belongs
        // to the message, so this has to happen before read() frees it.
        std::printf("file-data %s\n", hex(fileBytes(message.lpFiles[i].lpszPathName)).c_str());
    }
}

int read(const char* login) {
    LHANDLE session = logon(login);
    // The one buffer is both the seed and the result of MAPIFindNext. Empty, it asks for the first
    // message; after that it holds the last identifier found, from which the next search goes on.
    // It has room for 64 characters and a terminator.
    char id[65] = "";
    while (MAPIFindNext(session, 0, nullptr, id, 0, 0, id) == SUCCESS_SUCCESS) {
        MapiMessage* message = nullptr;
        // Peeking leaves the message unread, so reading an inbox twice prints the same "unread"
        // lines.
        ULONG result = MAPIReadMail(session, 0, id, MAPI_PEEK, 0, &message);
        if (result != SUCCESS_SUCCESS) {
            std::fprintf(stderr, "MAPIReadMail: %u\n", result);
            return 2;
        }
        printMessage(*message);
        MAPIFreeBuffer(message);
    }
    return MAPILogoff(session, 0, 0, 0) == SUCCESS_SUCCESS ? 0 : 2;
}

int send(const char* login, int argc, char** argv) {
    std::vector<std::string> texts;  // keeps split file names alive
    // The file descriptors keep pointers into these strings, so the vector must not reallocate:
    // moving a short string moves its characters too. A --file option takes two arguments and adds
    // at most two strings, so room for argc strings is enough.
    texts.reserve(static_cast<size_t>(argc));
    std::vector<MapiRecipDesc> recipients;
    std::vector<MapiFileDesc> files;
    MapiMessage message{};
    for (int i = 0; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        char* value = argv[i + 1];
        // 0 stands for "not a recipient option" and leads on to the other branches.
        ULONG recipClass = option == "--to" ? MAPI_TO : option == "--cc" ? MAPI_CC : option == "--bcc" ? MAPI_BCC : 0;
        if (recipClass != 0) {
            MapiRecipDesc recipient{};
            recipient.ulRecipClass = recipClass;
            recipient.lpszAddress = value;
            recipients.push_back(recipient);
        } else if (option == "--file") {
            MapiFileDesc file{};
            // All bits set is Simple MAPI's value for an attachment without a position in the note
            // text.
            file.nPosition = ~ULONG{0};
            std::string pathAndName = value;
            size_t equals = pathAndName.find('=');
            // "a.txt=b.txt" gives the path "a.txt" and the name "b.txt". Without "=" the position
            // is npos, substr takes the whole value, and lpszFileName stays null.
            texts.push_back(pathAndName.substr(0, equals));
            file.lpszPathName = texts.back().data();
            if (equals != std::string::npos) {
                texts.push_back(pathAndName.substr(equals + 1));
                file.lpszFileName = texts.back().data();
            }
            files.push_back(file);
        } else if (option == "--subject") {
            message.lpszSubject = value;
        } else if (option == "--note") {
            message.lpszNoteText = value;
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    // The arrays are attached only after the loop, because push_back may move them while options
    // are still being read.
    message.nRecipCount = static_cast<ULONG>(recipients.size());
    message.lpRecips = recipients.data();
    message.nFileCount = static_cast<ULONG>(files.size());
    message.lpFiles = files.empty() ? nullptr : files.data();
    LHANDLE session = logon(login);
    ULONG result = MAPISendMail(session, 0, &message, 0, 0);
    // The session is closed whether or not the send worked; the exit status depends on the send
    // alone.
    MAPILogoff(session, 0, 0, 0);
    if (result != SUCCESS_SUCCESS) std::fprintf(stderr, "MAPISendMail: %u\n", result);
    return result == SUCCESS_SUCCESS ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "setup") == 0) return setup();
    if (argc >= 3 && std::strcmp(argv[1], "read") == 0) return read(argv[2]);
    // Skips the program name, the command and the login, which leaves the option and value pairs.
    if (argc >= 3 && std::strcmp(argv[1], "send") == 0) return send(argv[2], argc - 3, argv + 3);
    std::fprintf(stderr, "usage: simplemapi_tool setup | read LOGIN | send LOGIN [options]\n");
    return 2;
}
