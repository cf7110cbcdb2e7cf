/* smibridge: the Simple Messaging Interface (SMI) over Simple MAPI's send operation.
 *
 * Three calls. The library keeps no state and holds no session: every send goes to the
 * mail system under its current session (Simple MAPI's session 0), which logs on as the
 * profile's default user when no session is open in the process. Nothing is copied: the
 * caller's strings and arrays need only stay valid for the call. No argument is checked;
 * the caller guarantees that each array holds as many entries as its count says and that
 * every pointer is valid or, for strings, null. Every call returns an SmiStatus.
 */
#ifndef OSTRELLE_SMI_H
#define OSTRELLE_SMI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define SMI_EXPORT __attribute__((visibility("default")))
#else
#define SMI_EXPORT
#endif

typedef uint32_t SmiStatus;

/* Status codes. A Simple MAPI result not listed here is returned unchanged (for example
 * 4, disk full; 13, an attachment could not be written). */
#define SMI_SUCCESS 0u                  /* the mail system accepted the message for delivery */
#define SMI_FAILURE 1u                  /* the mail system failed, the logon failed, a bad
                                           recipient class, or the text is too large */
#define SMI_ATTACHMENT_NOT_FOUND 4u     /* a file to attach does not exist */
#define SMI_INSUFFICIENT_MEMORY 8u      /* memory ran out, here or in the mail system */
#define SMI_NAME_NOT_FOUND 15u          /* the mail system does not know a recipient */
#define SMI_NOT_SUPPORTED 16u           /* SMISENDDOCUMENTS */
#define SMI_OPEN_FAILURE 22u            /* a file to attach cannot be opened */
#define SMI_TOO_MANY_FILES 129u
#define SMI_TOO_MANY_RECIPIENTS 130u
#define SMI_USER_CANCELLED 131u         /* the user cancelled the mail system's dialog */

/* Recipient classes, in Simple MAPI's numbering. */
#define SMI_TO 1u
#define SMI_CC 2u
#define SMI_BCC 3u

/* Flag of SMISENDMAIL: show the mail system's logon and send dialogs. */
#define SMI_SEND_WITH_DIALOGS 0x1u

/* One recipient of SMISENDMAIL. On a 64-bit host the pointers take 8 bytes and the record
 * grows; its field order stays. */
typedef struct SmiRecipient {
    uint32_t recipientClass;  /* SMI_TO, SMI_CC or SMI_BCC, passed on as it is */
    uint32_t reserved1;       /* not read */
    const char* name;         /* display name, or null */
    uint32_t reserved2;       /* not read */
    const char* address;      /* mail address, or null */
} SmiRecipient;

/* One file to attach, for SMISENDMAIL. */
typedef struct SmiFile {
    const char* path;         /* the file whose content is sent */
    const char* shownName;    /* the name under which the attachment is shown, or null */
    uint32_t reserved;        /* not read */
} SmiFile;

/* The record SMIADDRESSANDSEND reads: only its second field. The message is Simple MAPI's
 * record (simplemapi.h). */
struct MapiMessage;
typedef struct SmiAddressedMessage {
    uint32_t reserved;             /* not read */
    struct MapiMessage* message;   /* a message the caller has built in Simple MAPI's form */
} SmiAddressedMessage;

/* Not offered by this library: reads none of its arguments (any may be null) and returns
 * SMI_NOT_SUPPORTED. */
SMI_EXPORT SmiStatus SMISENDDOCUMENTS(uint32_t parentWindow, const char* delimiter,
                                      const char* paths, const char* names, uint32_t reserved);

/* Sends a message with the given subject and note text to recipientCount recipients, with
 * fileCount attachments placed after the note text. parentWindow: passed to the mail
 * system's dialogs. recipients (in): recipientCount entries, or null for a count of 0.
 * files (in): fileCount entries, or null for a count of 0. subject, noteText (in): zero-
 * terminated, or null for none. reserved1, reserved2: not read. flags:
 * SMI_SEND_WITH_DIALOGS lets the mail system ask for the logon and show its send dialog;
 * without it nothing is shown; other bits are not read.
 *   SMI_SUCCESS              the message was accepted for delivery
 *   SMI_INSUFFICIENT_MEMORY  memory ran out (nothing was sent), or the mail system ran out
 *   SMI_USER_CANCELLED       the user cancelled a dialog
 *   SMI_NAME_NOT_FOUND       a recipient is unknown; nothing was delivered to anyone
 *   SMI_ATTACHMENT_NOT_FOUND, SMI_OPEN_FAILURE  a file to attach is missing or unreadable
 *   SMI_TOO_MANY_FILES, SMI_TOO_MANY_RECIPIENTS  more than the mail system takes
 *   SMI_FAILURE              the mail system refused the message or the logon
 *   other values             a Simple MAPI result passed on unchanged */
SMI_EXPORT SmiStatus SMISENDMAIL(uint32_t parentWindow, uint32_t recipientCount,
                                 const SmiRecipient* recipients, uint32_t fileCount,
                                 const SmiFile* files, const char* subject, const char* noteText,
                                 uint32_t reserved1, uint32_t flags, uint32_t reserved2);

/* Hands record->message, a message the caller has built and keeps owning, to the mail
 * system's logon and send dialogs, where the user may address and send it. parentWindow:
 * passed to the dialogs. reserved: not read. Statuses as for SMISENDMAIL. */
SMI_EXPORT SmiStatus SMIADDRESSANDSEND(uint32_t parentWindow, const SmiAddressedMessage* record,
                                       uint32_t reserved);

#ifdef __cplusplus
}
#endif

#endif
