/* Simple MAPI: the mail client's messaging calls, as this workstation offers them.
 *
 * Seven calls and three records. Every call takes 0 as its window parameter and
 * reserved argument unless noted, and returns a ULONG result code (0 on success).
 * Session handles are pointer-sized but always fit in 32 bits.
 */
#ifndef OSTRELLE_SIMPLEMAPI_H
#define OSTRELLE_SIMPLEMAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t ULONG;
typedef uint32_t FLAGS;
typedef uintptr_t LHANDLE;
typedef LHANDLE* LPLHANDLE;

#if defined(__GNUC__)
#define SIMPLEMAPI_EXPORT __attribute__((visibility("default")))
#else
#define SIMPLEMAPI_EXPORT
#endif

/* Result codes. */
#define SUCCESS_SUCCESS 0u
#define MAPI_USER_ABORT 1u
#define MAPI_E_FAILURE 2u
#define MAPI_E_LOGIN_FAILURE 3u
#define MAPI_E_DISK_FULL 4u
#define MAPI_E_INSUFFICIENT_MEMORY 5u
#define MAPI_E_ACCESS_DENIED 6u
#define MAPI_E_TOO_MANY_SESSIONS 8u
#define MAPI_E_TOO_MANY_FILES 9u
#define MAPI_E_TOO_MANY_RECIPIENTS 10u
#define MAPI_E_ATTACHMENT_NOT_FOUND 11u
#define MAPI_E_ATTACHMENT_OPEN_FAILURE 12u
#define MAPI_E_ATTACHMENT_WRITE_FAILURE 13u
#define MAPI_E_UNKNOWN_RECIPIENT 14u
#define MAPI_E_BAD_RECIPTYPE 15u
#define MAPI_E_NO_MESSAGES 16u
#define MAPI_E_INVALID_MESSAGE 17u
#define MAPI_E_TEXT_TOO_LARGE 18u
#define MAPI_E_INVALID_SESSION 19u

/* Call flags. */
#define MAPI_LOGON_UI 0x00000001u
#define MAPI_NEW_SESSION 0x00000002u
#define MAPI_DIALOG 0x00000008u
#define MAPI_UNREAD_ONLY 0x00000020u
#define MAPI_ENVELOPE_ONLY 0x00000040u
#define MAPI_PEEK 0x00000080u
#define MAPI_GUARANTEE_FIFO 0x00000100u
#define MAPI_BODY_AS_FILE 0x00000200u
#define MAPI_SUPPRESS_ATTACH 0x00000800u

/* Message flags (MapiMessage.flFlags). */
#define MAPI_UNREAD 0x00000001u
#define MAPI_RECEIPT_REQUESTED 0x00000002u
#define MAPI_SENT 0x00000004u

/* Recipient classes (MapiRecipDesc.ulRecipClass). */
#define MAPI_ORIG 0u
#define MAPI_TO 1u
#define MAPI_CC 2u
#define MAPI_BCC 3u

/* Longest message identifier, without its terminator; output buffers hold 64 bytes. */
#define MAPI_MESSAGE_ID_MAX 63u

typedef struct MapiRecipDesc {
    ULONG ulReserved;
    ULONG ulRecipClass;  /* MAPI_ORIG, MAPI_TO, MAPI_CC or MAPI_BCC */
    char* lpszName;      /* display name, or null */
    char* lpszAddress;   /* address, optionally with an "SMTP:" prefix, or null */
    ULONG ulEIDSize;
    void* lpEntryID;
} MapiRecipDesc;

typedef struct MapiFileDesc {
    ULONG ulReserved;
    ULONG flFlags;
    ULONG nPosition;     /* place in the note text, or all bits set for none */
    char* lpszPathName;  /* file holding the attachment's data */
    char* lpszFileName;  /* name under which the attachment is shown, or null */
    void* lpFileType;
} MapiFileDesc;

typedef struct MapiMessage {
    ULONG ulReserved;
    char* lpszSubject;
    char* lpszNoteText;
    char* lpszMessageType;
    char* lpszDateReceived;   /* "YYYY/MM/DD HH:MM", local time */
    char* lpszConversationID;
    FLAGS flFlags;            /* MAPI_UNREAD and friends */
    MapiRecipDesc* lpOriginator;
    ULONG nRecipCount;
    MapiRecipDesc* lpRecips;
    ULONG nFileCount;
    MapiFileDesc* lpFiles;
} MapiMessage;

/* Logs on as lpszName with lpszPassword (null counts as empty). Writes the new session
 * handle to *lplhSession. MAPI_E_LOGIN_FAILURE for an unknown login or a wrong password. */
SIMPLEMAPI_EXPORT ULONG MAPILogon(ULONG ulUIParam, const char* lpszName, const char* lpszPassword,
                                  FLAGS flFlags, ULONG ulReserved, LPLHANDLE lplhSession);

/* Ends a session; its private temporary folder is removed. MAPI_E_INVALID_SESSION for an
 * unknown handle. */
SIMPLEMAPI_EXPORT ULONG MAPILogoff(LHANDLE lhSession, ULONG ulUIParam, FLAGS flFlags, ULONG ulReserved);

/* Delivers lpMessage from the session's user. Session 0 uses the process's open session or
 * logs on as the profile's default user. Nothing is delivered to anyone when a result is
 * not SUCCESS_SUCCESS. The message stays the caller's. */
SIMPLEMAPI_EXPORT ULONG MAPISendMail(LHANDLE lhSession, ULONG ulUIParam, MapiMessage* lpMessage,
                                     FLAGS flFlags, ULONG ulReserved);

/* Writes to lpszMessageID (64 bytes) the identifier of the inbox message after the seed
 * (the first message for a null or empty seed). MAPI_E_NO_MESSAGES at the end.
 * lpszSeedMessageID and lpszMessageID may be the same buffer. */
SIMPLEMAPI_EXPORT ULONG MAPIFindNext(LHANDLE lhSession, ULONG ulUIParam, const char* lpszMessageType,
                                     const char* lpszSeedMessageID, FLAGS flFlags, ULONG ulReserved,
                                     char* lpszMessageID);

/* Reads a message into a record that the caller releases with MAPIFreeBuffer. Attachments
 * are written to temporary files of the session unless MAPI_SUPPRESS_ATTACH or
 * MAPI_ENVELOPE_ONLY is given. Without MAPI_PEEK the message becomes read. */
SIMPLEMAPI_EXPORT ULONG MAPIReadMail(LHANDLE lhSession, ULONG ulUIParam, const char* lpszMessageID,
                                     FLAGS flFlags, ULONG ulReserved, MapiMessage** lppMessage);

/* Removes a message. MAPI_E_INVALID_MESSAGE when the mailbox does not hold it. */
SIMPLEMAPI_EXPORT ULONG MAPIDeleteMail(LHANDLE lhSession, ULONG ulUIParam, const char* lpszMessageID,
                                       FLAGS flFlags, ULONG ulReserved);

/* Releases a record from MAPIReadMail and everything it points to. Null is accepted. */
SIMPLEMAPI_EXPORT ULONG MAPIFreeBuffer(void* pv);

#ifdef __cplusplus
}
#endif

#endif
