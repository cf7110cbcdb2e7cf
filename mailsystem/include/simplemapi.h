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
#define MAPI_E_AMBIGUOUS_RECIPIENT 21u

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

/* Every call is journaled and can be made to fail through the test hooks (mailhooks.h)
 * before it does anything. Journal entries, by call: arguments, then the text argument.
 *   MAPILogon       flags                                   login (never the password)
 *   MAPILogoff      flags, session
 *   MAPISendMail    flags, session, recipient count, file count
 *   MAPIFindNext    flags, session                          seed
 *   MAPIReadMail    flags, session                          message identifier
 *   MAPIDeleteMail  flags, session                          message identifier
 *   MAPIFreeBuffer  the block's address
 * Any call may also give MAPI_E_INSUFFICIENT_MEMORY when memory runs out and
 * MAPI_E_FAILURE when the post office cannot be read or written. */

/* Logs on as the account lpszName (matched ignoring case) with lpszPassword (null counts as
 * empty; an account without a password takes only the empty one). Writes the new session
 * handle, never 0 and always within 32 bits, to *lplhSession, makes the account the
 * workstation's user, and gives the session a private temporary folder for attachments,
 * made in $TMPDIR (else /tmp) only when the session first needs a file there (an attachment
 * read, a message fetched from a server or sent to outside addresses only): the call that
 * then cannot make it gives MAPI_E_FAILURE. The session sees only its account's mailbox.
 * Results: SUCCESS_SUCCESS; MAPI_E_LOGIN_FAILURE for no login, an unknown login, a wrong
 * or missing password, or no post office; MAPI_E_FAILURE when lplhSession is null. */
SIMPLEMAPI_EXPORT ULONG MAPILogon(ULONG ulUIParam, const char* lpszName, const char* lpszPassword,
                                  FLAGS flFlags, ULONG ulReserved, LPLHANDLE lplhSession);

/* Ends a session and removes its temporary folder, when it made one, with every attachment
 * file still in it.
 * Records from MAPIReadMail stay valid until MAPIFreeBuffer.
 * Results: SUCCESS_SUCCESS; MAPI_E_INVALID_SESSION for a handle that names no open
 * session. */
SIMPLEMAPI_EXPORT ULONG MAPILogoff(LHANDLE lhSession, ULONG ulUIParam, FLAGS flFlags, ULONG ulReserved);

/* Delivers lpMessage (which stays the caller's) from the session's user to every recipient:
 * From is always the session's user; To and Cc recipients are shown, Bcc recipients get
 * the message without being shown; the note text goes as text/plain, each file as a base64
 * attachment under lpszFileName (else the base name of lpszPathName). Line breaks in any
 * text that goes into a header are turned into blanks.
 * A recipient is found by lpszAddress when it has one: a login or login@domain, either
 * with an "SMTP:" prefix; otherwise by lpszName: a display name that exactly one account
 * has, or a login. All ignoring case. A recipient named twice gets one copy.
 * A recipient without an '@' (address, or name without an address) that is the name of a
 * group, of the sender's personal address book or of the public list, goes to the group's
 * members instead: each member by its address (an account of the public list by its
 * login), groups within groups expanded, each person once, a group met again not
 * followed again.
 * Session 0 means the session open in this process (the latest one), else a logon for
 * this call as the profile's default user (msmail.ini, [Microsoft Mail] Login=): without a
 * password when the account has none, else, with MAPI_LOGON_UI, asking for the password
 * on the terminal. MAPI_DIALOG shows the recipients and subject on the terminal and asks
 * whether to send.
 * Nothing is delivered to anyone unless the result is SUCCESS_SUCCESS.
 * Results: SUCCESS_SUCCESS; MAPI_E_INVALID_SESSION for an unknown non-zero handle;
 * MAPI_E_LOGIN_FAILURE when session 0 finds no session and no default user it may log on
 * as (no profile user, unknown, or a password needed and not given or wrong);
 * MAPI_E_UNKNOWN_RECIPIENT when a recipient names no account, or names none at all, or
 * when the message has no recipients, or a group's member has no address;
 * MAPI_E_AMBIGUOUS_RECIPIENT when a group's name is also the login or display name of an
 * account, or names groups of both books (or two of one); MAPI_E_BAD_RECIPTYPE for a class other than MAPI_TO,
 * MAPI_CC and MAPI_BCC; MAPI_E_ATTACHMENT_NOT_FOUND when a file does not exist;
 * MAPI_E_ATTACHMENT_OPEN_FAILURE when it cannot be opened or is not a regular file;
 * MAPI_USER_ABORT when the user cancels the password prompt or the send dialog;
 * MAPI_E_FAILURE when lpMessage is null or a dialog must be shown and there is no
 * terminal. */
SIMPLEMAPI_EXPORT ULONG MAPISendMail(LHANDLE lhSession, ULONG ulUIParam, MapiMessage* lpMessage,
                                     FLAGS flFlags, ULONG ulReserved);

/* Writes to lpszMessageID (at least 64 bytes: at most MAPI_MESSAGE_ID_MAX characters and a
 * zero) the identifier of the inbox message after the seed in delivery order: the first
 * message for a null or empty seed, and the message after the seed's place also when the
 * seed's message is gone. With MAPI_UNREAD_ONLY messages already read are passed over.
 * lpszSeedMessageID and lpszMessageID may be the same buffer. lpszMessageType is not read.
 * Results: SUCCESS_SUCCESS; MAPI_E_NO_MESSAGES when no message follows (the output is not
 * written); MAPI_E_INVALID_SESSION; MAPI_E_FAILURE for a null lpszMessageID. */
SIMPLEMAPI_EXPORT ULONG MAPIFindNext(LHANDLE lhSession, ULONG ulUIParam, const char* lpszMessageType,
                                     const char* lpszSeedMessageID, FLAGS flFlags, ULONG ulReserved,
                                     char* lpszMessageID);

/* Reads a message into a new record stored at *lppMessage, which the caller releases with
 * MAPIFreeBuffer. The record holds the subject, the sender (lpOriginator, null when the
 * message names none), the To, Cc and Bcc recipients it shows, lpszDateReceived (the
 * delivery time as local "YYYY/MM/DD HH:MM"), MAPI_UNREAD in flFlags when it was unread,
 * the plain-text body as lpszNoteText (UTF-8, null when there is none) and one lpFiles entry
 * per attachment: lpszFileName the attachment's name as the message gives it (or null),
 * lpszPathName a new file of mode 0600 in the session's private temporary folder holding
 * its data (the caller may delete it; logoff removes what is left). Texts absent from the
 * message are null.
 * MAPI_ENVELOPE_ONLY reads only the header (no note text, no files); MAPI_SUPPRESS_ATTACH
 * writes no files (nFileCount 0). Without MAPI_PEEK the message becomes read.
 * Results: SUCCESS_SUCCESS; MAPI_E_INVALID_MESSAGE when the mailbox does not hold the
 * identifier; MAPI_E_ATTACHMENT_WRITE_FAILURE when an attachment file cannot be written
 * (no file of that read is left); MAPI_E_INVALID_SESSION; MAPI_E_FAILURE for a null
 * lppMessage. *lppMessage is written only on success. */
SIMPLEMAPI_EXPORT ULONG MAPIReadMail(LHANDLE lhSession, ULONG ulUIParam, const char* lpszMessageID,
                                     FLAGS flFlags, ULONG ulReserved, MapiMessage** lppMessage);

/* Removes a message from the session's mailbox.
 * Results: SUCCESS_SUCCESS; MAPI_E_INVALID_MESSAGE when the mailbox does not hold the
 * identifier (also for a null one); MAPI_E_INVALID_SESSION. */
SIMPLEMAPI_EXPORT ULONG MAPIDeleteMail(LHANDLE lhSession, ULONG ulUIParam, const char* lpszMessageID,
                                       FLAGS flFlags, ULONG ulReserved);

/* Releases a record from MAPIReadMail and everything it points to (not the attachment
 * files). Results: SUCCESS_SUCCESS, also for null; MAPI_E_FAILURE, releasing nothing, for
 * any other block. */
SIMPLEMAPI_EXPORT ULONG MAPIFreeBuffer(void* pv);

#ifdef __cplusplus
}
#endif

#endif
