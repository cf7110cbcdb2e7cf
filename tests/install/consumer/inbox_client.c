/* A client of the installed libraries, built outside the tree: sends itself a message with
 * SMISENDMAIL (as the profile's default user, an account without a password), then opens
 * a VIM session as that user and lists the inbox, one "sender: subject" line a message,
 * after the implementation version. Usage: inbox_client LOGIN. Exits 1 on a failed call. */
#include <smi.h>
#include <vimstatus.h>

#include <stdio.h>

enum { batchSize = 16, subjectSize = 256 };

static int failed(const char* call, VimStatus status) {
    fprintf(stderr, "inbox_client: %s: %s (%u)\n", call, vimStatusText(status), (unsigned)status);
    return 1;
}

static int listInbox(VimContainer* container) {
    static VimRecipient senders[batchSize];
    static char subjects[batchSize][subjectSize];
    VimAttributeDescriptor attributes[] = {
        {VIM_HEADER_FROM, sizeof senders[0], senders},
        {VIM_HEADER_SUBJECT, subjectSize, subjects},
    };
    VimReference position = {0, 0};
    uint16_t more = 1;
    while (more != 0) {
        uint16_t count = batchSize;
        VimStatus status = VIMENUMERATEMESSAGES(container, &position, 1, 2, attributes, &count,
                                                VIM_FILTER_NONE, NULL, 0, &more);
        if (status != VIM_SUCCESS) return failed("VIMENUMERATEMESSAGES", status);
        for (uint16_t i = 0; i < count; ++i) printf("%s: %s\n", senders[i].name.value, subjects[i]);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: inbox_client LOGIN\n");
        return 2;
    }
    char version[64] = "";
    VimStatus status = VIMQUERYCAPABILITY(VIM_CAPABILITY_VERSION, sizeof version, version);
    if (status != VIM_SUCCESS) return failed("VIMQUERYCAPABILITY", status);
    printf("%s\n", version);

    SmiRecipient self = {SMI_TO, 0, NULL, 0, argv[1]};
    SmiStatus sent = SMISENDMAIL(0, 1, &self, 0, NULL, "Sent through SMI", "Hello.\n", 0, 0, 0);
    if (sent != SMI_SUCCESS) {
        fprintf(stderr, "inbox_client: SMISENDMAIL: status %u\n", (unsigned)sent);
        return 1;
    }

    VimSession* session = NULL;
    status = VIMOPENSESSION(NULL, argv[1], NULL, 0, VIM_SESSION_OPTION, &session);
    if (status != VIM_SUCCESS) return failed("VIMOPENSESSION", status);
    VimContainer* container = NULL;
    status = VIMOPENMESSAGECONTAINER(session, NULL, &container);
    int result = status == VIM_SUCCESS ? listInbox(container) : failed("VIMOPENMESSAGECONTAINER", status);
    if (container != NULL) VIMCLOSEMESSAGECONTAINER(container);
    status = VIMCLOSESESSION(session);
    if (status != VIM_SUCCESS && result == 0) result = failed("VIMCLOSESESSION", status);
    return result;
}
