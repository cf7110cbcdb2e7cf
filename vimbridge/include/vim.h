/* vimbridge: the VIM messaging interface over Simple MAPI and the mail manager.
 *
 * Every export returns a VimStatus (0 on success) and never raises, aborts or prints.
 * Pointer arguments are tested first, in the order each call lists; a required pointer
 * that is null gives VIM_BAD_PARAM, a null or hollow handle VIM_INVALID_OBJECT, an
 * unlisted selector VIM_INVALID_SELECTOR. Selectors are compared on all 32 bits; the type
 * names "VIM_MAIL", "VIM_TEXT" and "VIM_UNWRAPPED_TEXT" ignore the case of A to Z.
 *
 * Handles are pointers to records the library allocated; each stays the client's from the
 * call that returns it until its close call, and must not be used after that.
 */
#ifndef OSTRELLE_VIM_H
#define OSTRELLE_VIM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VIM_EXPORT __attribute__((visibility("default")))
#else
#define VIM_EXPORT
#endif

typedef uint32_t VimStatus;

/* Status codes. */
#define VIM_SUCCESS 0u                  /* the call did what was asked */
#define VIM_FAILURE 1u                  /* the mail system refused the request */
#define VIM_ATTACHMENT_NOT_FOUND 4u     /* the file to attach does not exist */
#define VIM_BAD_PARAM 5u                /* a required pointer is null, or another argument fault */
#define VIM_BUF_TOO_SMALL 6u            /* a client buffer is smaller than the result */
#define VIM_CONV_NOT_SUPPORTED 7u       /* a text item asked for in a type it cannot take */
#define VIM_INSUFFICIENT_MEMORY 8u      /* an allocation failed, or the mail system ran out */
#define VIM_INVALID_OBJECT 10u          /* a null or hollow handle, or a stale object */
#define VIM_INVALID_PASSWORD 11u        /* logon refused with a password given */
#define VIM_INVALID_SELECTOR 12u        /* a selector value the call does not list */
#define VIM_NAME_EXISTS 14u             /* an address-book entry of that name exists */
#define VIM_NAME_NOT_FOUND 15u          /* no name or address, or an unknown address book */
#define VIM_NOT_SUPPORTED 16u           /* the call, attribute or option is not offered */
#define VIM_NO_DEFAULT 18u              /* no session to take a default from */
#define VIM_NO_MATCH 19u                /* no address-book entry matches */
#define VIM_OPEN_FAILURE 22u            /* a file cannot be opened or created */
#define VIM_PASSWORD_REQUIRED 23u       /* logon refused without a password */
#define VIM_READ_FAILURE 24u            /* a file's content cannot be read */
#define VIM_UNSUPPORTED_TYPE 25u        /* a message type, item class or entry type refused */
#define VIM_WRITE_FAILURE 27u           /* writing a target file failed */

/* Values the library writes into records. */
#define VIM_TYPE_RECIPIENT 26u
#define VIM_TYPE_NAME 55u               /* also the type of addresses */
#define VIM_DATE_TIME_KIND 45u
#define VIM_ADDRESS_TYPE_MAPI "MAPI"

/* Client records. Texts are zero-terminated 8-bit strings. */
typedef struct VimName {
    uint32_t type;            /* VIM_TYPE_NAME */
    char addressType[256];    /* "MAPI" */
    char value[1024];         /* the name */
} VimName;

typedef struct VimAddress {
    uint32_t type;            /* VIM_TYPE_NAME */
    char value[1024];         /* the address */
} VimAddress;

typedef struct VimRecipient {
    uint32_t type;            /* VIM_TYPE_RECIPIENT */
    VimName name;             /* display name in name.value */
    VimAddress address;       /* mail address in address.value */
} VimRecipient;

/* A position or reference: message (kind 1), note text item (kind 1), attachment item
 * (kind 2), or an address-book position or entry. All zero is the start position. */
typedef struct VimReference {
    uint32_t kind;
    uint32_t index;
} VimReference;

/* date = year * 65536 + month * 256 + day; time = hour * 16777216 + minute * 65536. */
typedef struct VimDateTime {
    uint32_t kind;            /* VIM_DATE_TIME_KIND */
    uint32_t date;
    uint32_t time;
} VimDateTime;

/* Sizes the interface fixes for the records without pointers. */
#if defined(__cplusplus)
#define VIM_ASSERT_SIZE(type, size) static_assert(sizeof(type) == (size), #type " size")
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VIM_ASSERT_SIZE(type, size) _Static_assert(sizeof(type) == (size), #type " size")
#else
#define VIM_ASSERT_SIZE(type, size) typedef char VimSizeOf##type[sizeof(type) == (size) ? 1 : -1]
#endif
VIM_ASSERT_SIZE(VimName, 1284);
VIM_ASSERT_SIZE(VimAddress, 1028);
VIM_ASSERT_SIZE(VimRecipient, 2316);
VIM_ASSERT_SIZE(VimReference, 8);
VIM_ASSERT_SIZE(VimDateTime, 12);

/* Where item data lies when a client gives it or takes it: size bytes at buffer + offset,
 * or the file fileName. For VIMSETMESSAGEITEM, offset is where the text starts within
 * buffer; for VIMREADMESSAGEITEM, it is the reading position. */
typedef struct VimItemData {
    uint32_t size;
    void* buffer;
    uint32_t offset;
    char* fileName;
} VimItemData;

/* One attribute asked for or given: selector, buffer size (in an enumeration, the size of
 * one element), buffer. */
typedef struct VimAttributeDescriptor {
    uint32_t selector;
    uint32_t size;
    void* buffer;
} VimAttributeDescriptor;

/* Library records, known to clients only as handles. */
typedef struct VimSession VimSession;
typedef struct VimMessage VimMessage;
typedef struct VimContainer VimContainer;
typedef struct VimAddressBook VimAddressBook;

/* ---- Frame --------------------------------------------------------------------------- */

/* Does nothing and returns VIM_SUCCESS. A client need not call it before other calls. */
VIM_EXPORT VimStatus VIMINITIALIZE(void);

/* Does nothing and returns VIM_SUCCESS. It closes nothing: sessions and other handles stay
 * valid until their close calls. */
VIM_EXPORT VimStatus VIMTERMINATE(void);

/* Offers no status texts: examines none of its arguments (any of which may be null),
 * writes nothing and always returns VIM_NOT_SUPPORTED. The arguments are the session, the
 * status to describe, the size of buffer in bytes, and the buffer. Clients that want a
 * text use vimStatusText() of vimstatus.h. */
VIM_EXPORT VimStatus VIMSTATUSTEXT(VimSession* session, VimStatus status, uint16_t size,
                                   char* buffer);

/* Capability selectors. The interface knows them by number; the comment gives the answer
 * form and what this library answers. A yes/no answer is a 16-bit value 0 or 1 and needs
 * 2 bytes, a number a 32-bit value and needs 4 bytes, the version string its 12
 * characters and the terminator, 13 bytes. */
#define VIM_CAPABILITY_3 3u             /* yes/no: 0 */
#define VIM_CAPABILITY_5 5u             /* yes/no: 0 */
#define VIM_CAPABILITY_7 7u             /* number: 61 */
#define VIM_CAPABILITY_8 8u             /* yes/no: 0 */
#define VIM_CAPABILITY_16 16u           /* yes/no: 1 */
#define VIM_CAPABILITY_17 17u           /* yes/no: 0 */
#define VIM_CAPABILITY_18 18u           /* yes/no: 0 */
#define VIM_CAPABILITY_24 24u           /* yes/no: 0 */
#define VIM_CAPABILITY_25 25u           /* yes/no: 0 */
#define VIM_CAPABILITY_31 31u           /* number: 61 */
#define VIM_CAPABILITY_39 39u           /* number: 61 */
#define VIM_CAPABILITY_41 41u           /* yes/no: 0 */
#define VIM_CAPABILITY_44 44u           /* yes/no: 0 */
#define VIM_CAPABILITY_46 46u           /* number: 0xFFFFFFFF, no limit */
#define VIM_CAPABILITY_47 47u           /* number: 0xFFFFFFFF, no limit */
#define VIM_CAPABILITY_48 48u           /* number: 0xFFFFFFFF, no limit */
#define VIM_CAPABILITY_51 51u           /* number: 61 */
#define VIM_CAPABILITY_54 54u           /* yes/no: 0 */
#define VIM_CAPABILITY_64 64u           /* yes/no: 0 */
#define VIM_CAPABILITY_65 65u           /* yes/no: 0 */
#define VIM_CAPABILITY_68 68u           /* yes/no: 0 */
#define VIM_CAPABILITY_69 69u           /* yes/no: 0 */
#define VIM_CAPABILITY_70 70u           /* number: 61 */
#define VIM_CAPABILITY_VERSION 72u      /* string: the implementation version, "Ostrelle 0.0" */
#define VIM_CAPABILITY_80 80u           /* number: 61 */
#define VIM_CAPABILITY_84 84u           /* yes/no: 0 */
#define VIM_CAPABILITY_90 90u           /* number: 61 */
#define VIM_CAPABILITY_99 99u           /* yes/no: 0 */
#define VIM_CAPABILITY_105 105u         /* number: 96 */
#define VIM_CAPABILITY_106 106u         /* number: 100 */

/* Every capability selector, for clients that list them: VIM_CAPABILITY_SELECTORS(X)
 * expands X(name) once per selector, in ascending order. */
#define VIM_CAPABILITY_SELECTORS(X) \
    X(VIM_CAPABILITY_3) X(VIM_CAPABILITY_5) X(VIM_CAPABILITY_7) X(VIM_CAPABILITY_8) \
    X(VIM_CAPABILITY_16) X(VIM_CAPABILITY_17) X(VIM_CAPABILITY_18) X(VIM_CAPABILITY_24) \
    X(VIM_CAPABILITY_25) X(VIM_CAPABILITY_31) X(VIM_CAPABILITY_39) X(VIM_CAPABILITY_41) \
    X(VIM_CAPABILITY_44) X(VIM_CAPABILITY_46) X(VIM_CAPABILITY_47) X(VIM_CAPABILITY_48) \
    X(VIM_CAPABILITY_51) X(VIM_CAPABILITY_54) X(VIM_CAPABILITY_64) X(VIM_CAPABILITY_65) \
    X(VIM_CAPABILITY_68) X(VIM_CAPABILITY_69) X(VIM_CAPABILITY_70) X(VIM_CAPABILITY_VERSION) \
    X(VIM_CAPABILITY_80) X(VIM_CAPABILITY_84) X(VIM_CAPABILITY_90) X(VIM_CAPABILITY_99) \
    X(VIM_CAPABILITY_105) X(VIM_CAPABILITY_106)

/* Answers what the library offers; needs no session, and the same selector always gives
 * the same answer. selector: one of VIM_CAPABILITY_*, compared on all 32 bits. size: the
 * number of bytes buffer holds. buffer (out): receives the answer at its start, a 16-bit
 * or 32-bit value low byte first or the string with its terminator; the rest of the buffer
 * is left as it was. Nothing is written on failure.
 *   VIM_SUCCESS           the answer was written
 *   VIM_BAD_PARAM         buffer is null (tested before anything else)
 *   VIM_INVALID_SELECTOR  selector is not a capability of this library
 *   VIM_BUF_TOO_SMALL     size is below what the answer needs (2, 4 or 13 bytes) */
VIM_EXPORT VimStatus VIMQUERYCAPABILITY(uint32_t selector, uint16_t size, void* buffer);

/* ---- Sessions ------------------------------------------------------------------------ */

/* The only session option: a session over the workstation's mail system. */
#define VIM_SESSION_OPTION 16u

/* Opens a session: logs on to the mail system, then to its mail manager, then begins a
 * name-service session. Each call logs on anew; several sessions may be open at once.
 * path: not examined (may be null). name: the login name, or null for the profile's default
 * (key "Login" of section "Microsoft Mail" in msmail.ini, "" when missing); an empty name
 * replaces the default. Only the first 79 characters count. password: or null for none; only
 * the first 39 characters count. reserved: not examined. option: VIM_SESSION_OPTION, compared
 * on all 32 bits. session (out): receives the new handle, the client's until VIMCLOSESESSION;
 * null after every failure once the pointer was tested. The name and password are copied into
 * the library's logon buffers (shared by all clients): the name stays there, to be shown by
 * the logon dialog; the password is wiped as soon as the mail system has seen it. A failed
 * open leaves nothing logged on.
 *   VIM_SUCCESS             the session is open
 *   VIM_INVALID_SELECTOR    option is not VIM_SESSION_OPTION (tested first; nothing stored)
 *   VIM_BAD_PARAM           session is null
 *   VIM_INSUFFICIENT_MEMORY the session record cannot be allocated, or the mail system ran
 *                           out of memory at logon
 *   VIM_INVALID_PASSWORD    the mail system refused the logon and a password was given
 *                           (a wrong password, or a login it does not know)
 *   VIM_PASSWORD_REQUIRED   the mail system refused the logon and no (or an empty) password
 *                           was given
 *   VIM_FAILURE             any other refusal of the logon, or the mail manager's logon or
 *                           the name-service session failed */
VIM_EXPORT VimStatus VIMOPENSESSION(const char* path, const char* name, const char* password,
                                    uint32_t reserved, uint32_t option, VimSession** session);

/* Closes a session: ends its name-service session and its mail-manager logon, then logs off
 * the mail system and releases the record. Messages, containers and address books made under
 * the session are not closed and become useless; close them first.
 *   VIM_SUCCESS         closed; session must not be used again
 *   VIM_INVALID_OBJECT  session is null (nothing done), or the mail system refused the logoff:
 *                       the record then stays allocated and the handle the client's, though
 *                       its name-service session and mail-manager logon are already ended */
VIM_EXPORT VimStatus VIMCLOSESESSION(VimSession* session);

/* Gives what a client needs to offer a default logon: the path (always empty) and the
 * profile's default login name (key "Login" of section "Microsoft Mail" in msmail.ini, ""
 * when missing). Needs no session and leaves the logon buffers alone.
 * pathSize, path (out): buffer for the path. nameSize, name (out): buffer for the name with
 * its terminator.
 *   VIM_SUCCESS        path holds "", name the default login
 *   VIM_BAD_PARAM      path is null, or name is null (nothing written)
 *   VIM_BUF_TOO_SMALL  pathSize or nameSize is 0 (nothing written), or nameSize is below the
 *                      name's length + 1 (path then holds "", name is untouched) */
VIM_EXPORT VimStatus VIMGETDEFAULTSESSIONINFO(uint16_t pathSize, char* path, uint16_t nameSize,
                                              char* name);

/* Names the user a session is logged on as. name (out): type is set to VIM_TYPE_NAME,
 * addressType to "MAPI", value to the user's display name (the login when the account has
 * none), its remaining bytes up to value[1022] zero.
 *   VIM_SUCCESS     name is filled
 *   VIM_BAD_PARAM   name is null (tested first)
 *   VIM_NO_DEFAULT  session is null (nothing written)
 *   VIM_FAILURE     the mail manager cannot say; type and addressType are written, value is
 *                   left as it was */
VIM_EXPORT VimStatus VIMGETENTITYNAME(VimSession* session, VimName* name);

/* The logon dialog: resource VIM_LOGON_DIALOG of this library, run with LOGONDLGPROC by a
 * dialog service (see the workstation's dialogs.h, DialogRun with DialogModuleOf of
 * LOGONDLGPROC). Its edit fields are VIM_LOGON_NAME_ITEM and VIM_LOGON_PASSWORD_ITEM (a
 * password field), its buttons 1 ("Login") and 2 ("Cancel"). */
#define VIM_LOGON_DIALOG "LOGON"
#define VIM_LOGON_NAME_ITEM 101
#define VIM_LOGON_PASSWORD_ITEM 102

#ifndef OSTRELLE_DIALOG_WINDOW
#define OSTRELLE_DIALOG_WINDOW
typedef struct DialogWindowRecord* DialogWindow;
#endif

/* Dialog procedure of the logon dialog. On WM_INITDIALOG (0x0110) it shows the library's
 * logon name in the name field ("Not logged in yet!" until the first VIMOPENSESSION, then the
 * name of the latest one) and returns 1. On WM_COMMAND (0x0111) from button 1 it takes the
 * name field (at most 78 characters) and the password field (at most 38) into the logon
 * buffers and ends the dialog with 0; from button 2 it ends the dialog with 1, changing
 * nothing; from any other control it does nothing; each returns 1. Every other message
 * returns 0. The buffers it fills do not reach a logon: VIMOPENSESSION starts from the
 * profile and its own arguments, so a client that wants the typed name and password reads
 * the two fields itself when button 1 is pressed. */
VIM_EXPORT uint16_t LOGONDLGPROC(DialogWindow window, uint32_t message, uint16_t wParam,
                                 uint32_t lParam);

/* ---- Composing and sending ----------------------------------------------------------- */

/* A composed message's content is a Simple MAPI message that the library owns; a message
 * opened from the inbox (VIMOPENMESSAGE) is in the read form, whose content belongs to
 * the mail system and cannot be changed: the setters below refuse it with
 * VIM_INVALID_OBJECT. Every string the library keeps is its own copy, so the client's
 * arguments need only stay valid for the call. */

/* Header attribute selectors of VIMSETMESSAGEHEADER. */
#define VIM_HEADER_SUBJECT 91u          /* the subject: the one attribute that is stored */
/* Accepted and ignored (buffer not read): 71, 79, 81.
 * Not supported (VIM_NOT_SUPPORTED): 15, 21, 23, 24, 25, 27, 40, 42, 59, 60, 78, 82, 84. */

/* Recipient classes of VIMSETMESSAGERECIPIENT. */
#define VIM_RECIPIENT_TO 97u            /* primary recipient */
#define VIM_RECIPIENT_CC 10u            /* copy */
#define VIM_RECIPIENT_BCC 9u            /* blind copy: not shown to the other recipients */

/* Item classes and kinds of VIMSETMESSAGEITEM (class 4 is refused with
 * VIM_UNSUPPORTED_TYPE). */
#define VIM_ITEM_NOTE_TEXT 62u          /* text appended to the message's note text */
#define VIM_ITEM_ATTACHED_FILE 6u       /* a file attached by path */
#define VIM_KIND_FILE 55u               /* the one accepted kind of an attached file */
/* Text type names (letter case ignored); both are stored alike, as plain bytes. */
#define VIM_TYPE_TEXT "VIM_TEXT"
#define VIM_TYPE_UNWRAPPED_TEXT "VIM_UNWRAPPED_TEXT"
#define VIM_TYPE_MAIL "VIM_MAIL"        /* the one message type of VIMCREATEMESSAGE */

/* Creates an empty message in the composed form: no subject, text, recipients or files.
 * session (in): the open session the message is sent under. type (in): "VIM_MAIL", letter
 * case ignored. message (out): receives the new handle, which the client owns until
 * VIMCLOSEMESSAGE or a successful VIMSENDMESSAGE; it is set to null when memory runs out.
 * The message can be closed after its session, but not sent: send before closing the
 * session.
 *   VIM_SUCCESS            the message was created
 *   VIM_BAD_PARAM          message or type is null (nothing else is looked at)
 *   VIM_UNSUPPORTED_TYPE   type is not "VIM_MAIL" (tested before the session)
 *   VIM_INVALID_OBJECT     session is null
 *   VIM_INSUFFICIENT_MEMORY  an allocation failed; nothing was created */
VIM_EXPORT VimStatus VIMCREATEMESSAGE(VimSession* session, const char* type, VimMessage** message);

/* Derivations of VIMCREATEDERIVEDMAILMESSAGE and their flags (other flag bits are ignored). */
#define VIM_DERIVE_REPLY 77u            /* a reply to the source's sender */
#define VIM_DERIVE_FORWARD 33u          /* the source's note text, to be addressed anew */
#define VIM_DERIVE_REPLY_TO_ALL 0x4u    /* reply: every source recipient as a copy too */
#define VIM_DERIVE_SENDER_LINE 0x1u     /* forward: the text starts with a line naming the sender */

/* Creates a composed message that answers or passes on source, a composed message with a
 * sender (in practice one opened with VIMOPENEXTRACTEDMESSAGE), under source's session.
 * A reply gets the subject "Re: " and the source subject (the source subject unchanged when
 * it begins with "Re:" in any letter case) and one To recipient, the source's sender; with
 * VIM_DERIVE_REPLY_TO_ALL, every source recipient follows as a Cc recipient, blind copies
 * included, in the source's order. Each recipient carries copies of the name, address and
 * entry identifier. A reply has no note text. A forward gets the subject "Fwd: [" subject
 * "]", no recipients, and the source's note text; with VIM_DERIVE_SENDER_LINE the text
 * starts with "From: name <address>" and a line end. Neither gets the source's files,
 * conversation identifier, date or sender. An absent source text counts as empty. The
 * source is not changed. derived (out): the new message, the client's until VIMCLOSEMESSAGE
 * or a successful send; null after VIM_INSUFFICIENT_MEMORY or VIM_INVALID_SELECTOR, which
 * leave nothing allocated; not written after the other failures.
 *   VIM_SUCCESS             the new message was made
 *   VIM_INVALID_OBJECT      source is null or hollow (tested first); a reply, or a forward
 *                           with VIM_DERIVE_SENDER_LINE, of a source without a sender;
 *                           a source without a session (one opened with VIMOPENMESSAGE)
 *   VIM_BAD_PARAM           derived is null
 *   VIM_INVALID_SELECTOR    derivation is neither VIM_DERIVE_REPLY nor VIM_DERIVE_FORWARD
 *   VIM_INSUFFICIENT_MEMORY memory ran out */
VIM_EXPORT VimStatus VIMCREATEDERIVEDMAILMESSAGE(VimMessage* source, uint32_t derivation, uint32_t flags,
                                                 VimMessage** derived);

/* Releases a message and everything it holds. A composed message's attached files on disk
 * are the client's and stay; a read message's temporary attachment files are deleted
 * first. The handle is invalid afterwards; closing it twice is the client's error.
 *   VIM_SUCCESS         the message was released
 *   VIM_INVALID_OBJECT  message is null or hollow; nothing was released */
VIM_EXPORT VimStatus VIMCLOSEMESSAGE(VimMessage* message);

/* Sets a header attribute of a composed message. attribute: VIM_HEADER_SUBJECT or one of
 * the ignored or refused values listed above. size: the number of characters of the
 * subject; at most size characters of buffer are copied, and the subject is always
 * terminated (size 0 gives the empty subject). buffer (in): the zero-terminated subject.
 * A new subject replaces the previous one.
 *   VIM_SUCCESS             the subject was set, or the attribute is accepted and ignored
 *   VIM_BAD_PARAM           buffer is null (tested first)
 *   VIM_INVALID_OBJECT      message is null, hollow, or in the read form
 *   VIM_NOT_SUPPORTED       the attribute is one this library refuses; nothing changed
 *   VIM_INVALID_SELECTOR    the attribute is not a header attribute; nothing changed
 *   VIM_INSUFFICIENT_MEMORY the new subject could not be stored: the message now has none */
VIM_EXPORT VimStatus VIMSETMESSAGEHEADER(VimMessage* message, uint32_t attribute, uint16_t size,
                                         const char* buffer);

/* Appends a recipient to a composed message, after those added before. recipientClass:
 * VIM_RECIPIENT_TO, VIM_RECIPIENT_CC or VIM_RECIPIENT_BCC. recipient (in): only
 * name.value (the display name) and address.value (the mail address) are read, each up to
 * its terminator within its 1024 characters; an empty value is not stored.
 *   VIM_SUCCESS             the recipient was added
 *   VIM_INVALID_OBJECT      message is null, hollow, or in the read form (tested first)
 *   VIM_BAD_PARAM           recipient is null
 *   VIM_INVALID_SELECTOR    recipientClass is not one of the three; nothing changed
 *   VIM_NAME_NOT_FOUND      both values are empty: the recipient is added all the same,
 *                           with neither name nor address, and goes to the mail system
 *   VIM_INSUFFICIENT_MEMORY memory ran out: the message has lost ALL its recipients, and
 *                           the client must add them again */
VIM_EXPORT VimStatus VIMSETMESSAGERECIPIENT(VimMessage* message, uint32_t recipientClass,
                                            const VimRecipient* recipient);

/* Adds an item to a composed message.
 * itemClass VIM_ITEM_NOTE_TEXT appends text to the note text. type (in): "VIM_TEXT" or
 * "VIM_UNWRAPPED_TEXT" (letter case ignored; required, but not compared for data in a
 * file). data (in): when data->fileName is not null, the whole file is read, byte for
 * byte, at this call; otherwise data->size bytes from data->buffer + data->offset are
 * copied (size 0 adds nothing and returns VIM_SUCCESS at once). A zero byte in the text
 * ends the note text for every later reader. kind and itemName are not read.
 * itemClass VIM_ITEM_ATTACHED_FILE attaches the file data->fileName, which is only read
 * when the message is sent. kind: VIM_KIND_FILE. itemName (in, may be null): the name
 * under which the attachment is shown. A space is appended to the note text as the
 * attachment's place, so add a paragraph before the file that should follow it. type is
 * not read.
 * The note text holds at most 65535 characters, attachment places included.
 *   VIM_SUCCESS             the item was added
 *   VIM_INVALID_OBJECT      message is null, hollow, or in the read form (tested first)
 *   VIM_UNSUPPORTED_TYPE    itemClass 4; kind 5; a text type name other than the two, for
 *                           data in memory; nothing changed
 *   VIM_INVALID_SELECTOR    any other itemClass or kind; nothing changed
 *   VIM_BAD_PARAM           data, data->fileName (attached file), type (note text) or, for
 *                           a non-zero size, data->buffer is null; nothing changed
 *   VIM_OPEN_FAILURE        the text file cannot be found, opened or read; nothing changed
 *   VIM_ATTACHMENT_NOT_FOUND the file to attach does not exist: its entry and place stay
 *                           in the message all the same, without its shown name, and the
 *                           send will fail until the file exists
 *   VIM_INSUFFICIENT_MEMORY memory ran out, or the note text would pass 65535 characters.
 *                           For text, the note text is unchanged; for an attached file,
 *                           the entry stays counted with what could be stored of it */
VIM_EXPORT VimStatus VIMSETMESSAGEITEM(VimMessage* message, uint32_t itemClass, const char* type,
                                       uint32_t kind, const char* itemName,
                                       const VimItemData* data);

/* Sends a message, without any dialog, under the session it was created (or read) under.
 * unused: any value. options: must be null. On success the message is closed, as by
 * VIMCLOSEMESSAGE, and its handle is invalid; otherwise it stays open, unchanged, to be
 * changed and sent again or closed.
 *   VIM_SUCCESS             the mail system accepted the message; the handle is released
 *   VIM_INVALID_OBJECT      message is null or hollow; nothing was sent
 *   VIM_NOT_SUPPORTED       options is not null; nothing was sent
 *   VIM_INSUFFICIENT_MEMORY the mail system ran out of memory; nothing was sent
 *   VIM_FAILURE             the mail system refused the message (an unknown recipient, a
 *                           missing attachment, no recipients, a closed session) */
VIM_EXPORT VimStatus VIMSENDMESSAGE(VimMessage* message, uint32_t unused, void* options);

/* ---- Container ----------------------------------------------------------------------- */

/* Attribute selectors of received messages, for VIMENUMERATEMESSAGES (one element per
 * message reported) and VIMGETMESSAGEHEADER (one value); VIM_HEADER_SUBJECT (91) above
 * gives the subject as text. */
#define VIM_HEADER_DATE 19u                 /* VimDateTime: the date received */
#define VIM_HEADER_25 25u                   /* 16-bit value, always 0 (enumeration only) */
#define VIM_HEADER_FROM 34u                 /* VimRecipient: the sender */
#define VIM_HEADER_FROM_NAME 35u            /* text: the sender's display name */
#define VIM_HEADER_71 71u                   /* 16-bit value, always 1 */
#define VIM_HEADER_MESSAGE_REFERENCE 76u    /* VimReference of the message (enumeration only) */
#define VIM_HEADER_79 79u                   /* 16-bit value, always 0 (header only) */
#define VIM_HEADER_SUBJECT_LENGTH 92u       /* 32-bit length of the subject (header only) */
#define VIM_HEADER_MESSAGE_TYPE 98u         /* text: always "VIM_MAIL" */
#define VIM_HEADER_MESSAGE_IDENTITY 100u    /* text: date received and sender's address (header only) */
#define VIM_HEADER_UNREAD 103u              /* 16-bit value: 1 unread, 0 read (enumeration only) */

/* Filter selector of VIMENUMERATEMESSAGES that asks for no filtering. */
#define VIM_FILTER_NONE 58u
/* Flags of VIMENUMERATEMESSAGES. */
#define VIM_ENUMERATE_UNREAD_ONLY 0x1u

/* Opens the inbox, the one container this library offers, under session. No mail-system
 * call is made; the inbox is first looked at by the first enumeration or lookup.
 * name: must be null (the default container). container (out): the new container handle,
 * the client's until VIMCLOSEMESSAGECONTAINER; set to null when memory runs out.
 * Message references issued through the container mean something only together with it.
 * Messages opened through it stay valid after it is closed.
 *   VIM_SUCCESS              the container was opened
 *   VIM_BAD_PARAM            container is null
 *   VIM_NOT_SUPPORTED        a name is given (also an empty one)
 *   VIM_INVALID_OBJECT       session is null
 *   VIM_INSUFFICIENT_MEMORY  the container record cannot be allocated */
VIM_EXPORT VimStatus VIMOPENMESSAGECONTAINER(VimSession* session, const char* name,
                                             VimContainer** container);

/* Closes a container and releases what it remembers of the inbox. Its references become
 * meaningless; messages opened through it stay open.
 *   VIM_SUCCESS         the container was released
 *   VIM_INVALID_OBJECT  container is null */
VIM_EXPORT VimStatus VIMCLOSEMESSAGECONTAINER(VimContainer* container);

/* Extracted-message files: a message kept outside the mail system as a text file of header
 * lines and the note text:
 *   From: <address> (name)
 *   Subject: text
 *   Date: YYYY/MM/DD HH:MM
 *   To: <address> (name),
 *       <address> (name)
 *   Cc: <address> (name)
 *   X-Conversation-ID: text
 *   (an empty line, then the note text and a line end)
 * The file carries no attachments, blind copies, message type or read state. Either
 * bracket pair, <> or (), may enclose either field; an absent subject, date or
 * conversation identifier is written as "(null)". */
#define VIM_EXTRACT_REFUSED_FLAG 0x1u   /* flag bit of VIMEXTRACTMESSAGE that is not offered */

/* Writes message (read or composed) to the file path, created or emptied (mode 0666 less
 * the umask for a new file). flags: VIM_EXTRACT_REFUSED_FLAG is refused, the other bits
 * are not examined. Line ends in the texts are written as blanks; a field whose text holds
 * its usual closing bracket is written in the other pair, and a text holding both closing
 * brackets keeps its usual pair with each of that pair's closing brackets written as a
 * blank; an absent name or address is written as an empty field and an absent note text
 * as no text, so that every file reads back as the message it was written from. The
 * message is not changed; a partly written file stays.
 *   VIM_SUCCESS         the file was written
 *   VIM_INVALID_OBJECT  message is null or hollow, has no sender, or has no recipient array
 *                       (tested first)
 *   VIM_NOT_SUPPORTED   flags holds VIM_EXTRACT_REFUSED_FLAG
 *   VIM_BAD_PARAM       path is null
 *   VIM_OPEN_FAILURE    the file cannot be created
 *   VIM_WRITE_FAILURE   writing or closing the file failed */
VIM_EXPORT VimStatus VIMEXTRACTMESSAGE(VimMessage* message, uint32_t flags, const char* path);

/* Reads an extracted-message file into a new message in the composed form under session:
 * sender, subject, date received, To and Cc recipients (added as by VIMSETMESSAGERECIPIENT),
 * conversation identifier and the note text (the body whole, with the line end the writer
 * put after it; empty when the file has none). The header reader's limits: 127 characters
 * in each sender field, 1023 in each recipient field, 126 in the subject and conversation
 * identifier, exactly 16 in the date. The file is not changed.
 * message (out): the new handle, the client's until VIMCLOSEMESSAGE or a successful send;
 * null after every failure, which leaves no message and no open file.
 *   VIM_SUCCESS             the message was read
 *   VIM_INVALID_OBJECT      session is null (tested first)
 *   VIM_BAD_PARAM           path or message is null
 *   VIM_OPEN_FAILURE        the file cannot be opened, or its end cannot be found
 *   VIM_READ_FAILURE        the file is not an extracted message: a line of another kind,
 *                           a wrong keyword, a second sender line, a missing, unterminated,
 *                           overlong or wrongly followed field, an overlong subject or
 *                           conversation identifier, a date not of 16 characters, a last
 *                           header line without its line end; or the file cannot be read
 *   VIM_NAME_NOT_FOUND      a recipient with neither address nor name
 *   VIM_INSUFFICIENT_MEMORY memory ran out, or the body is 32767 bytes or longer */
VIM_EXPORT VimStatus VIMOPENEXTRACTEDMESSAGE(VimSession* session, const char* path,
                                             VimMessage** message);

/* Lists inbox messages from a position, writing the wanted attributes of each reported
 * message into the client's arrays. Messages are read with the peek flag: their read state
 * does not change.
 * position (in/out): the message after which to continue, or the start position (all zero),
 * which stands after the last message the container knows. After the call: with more = 1,
 * the last message reported (or, when none was, just before the next one), so that passing
 * it again continues the listing; with more = 0, one past the last known message; after a
 * failure, the message being examined.
 * skip: report every skip-th message that passes the unread filter; at least 1, and exactly
 * 1 from a start position.
 * attributeCount, attributes: what to write per reported message; descriptor i gives a
 * selector, the size of one element and an array with room for *count elements. Element k
 * (k-th message reported by this call) lies at k * 12 for VIM_HEADER_DATE, k * 2 for the
 * 16-bit values (VIM_HEADER_25, _71, _UNREAD), k * 8 for VIM_HEADER_MESSAGE_REFERENCE
 * (element size at least 8), and k * size for VIM_HEADER_FROM (size at least 2316) and
 * the texts VIM_HEADER_FROM_NAME, _SUBJECT and _MESSAGE_TYPE (size at least 1). Texts
 * are cut to size - 1 characters and zero-filled to the end of the element. A sender's
 * name and address longer than 1023 characters are cut; a message without a sender gives
 * empty texts.
 * count (in/out): in, the most messages to report; out, the number reported when the inbox
 * was exhausted (left as it was when more = 1).
 * filterSelector, filterValue: VIM_FILTER_NONE (filterValue may be null), or 98 or 100 with
 * a non-null filterValue, which is not read; none of them filters anything.
 * flags: VIM_ENUMERATE_UNREAD_ONLY reports only unread messages.
 * more (out): 1 when another message follows the last one examined, 0 when the inbox is
 * exhausted.
 * Attribute errors are met only when a message is reported; elements written before the
 * error stay written and count and more are not written.
 *   VIM_SUCCESS              the messages were listed
 *   VIM_BAD_PARAM            position, attributes, count or more is null; filterValue is
 *                            null for a filter other than VIM_FILTER_NONE; a start position
 *                            with skip other than 1; an attribute buffer is null
 *   VIM_INVALID_OBJECT       container is null; position is not a message reference of this
 *                            container (also one past an exhausted listing, advanced again)
 *   VIM_NOT_SUPPORTED        skip below 1; a filter selector of the interface not offered
 *   VIM_INVALID_SELECTOR     an unknown filter or attribute selector
 *   VIM_BUF_TOO_SMALL        an attribute element smaller than its value needs
 *   VIM_INSUFFICIENT_MEMORY  memory ran out, here or in the mail system's walk of the inbox
 *   VIM_FAILURE              the mail system refused to walk the inbox, or to read a message
 *                            (whatever the reason, memory included) */
VIM_EXPORT VimStatus VIMENUMERATEMESSAGES(VimContainer* container, VimReference* position,
                                          int32_t skip, uint16_t attributeCount,
                                          VimAttributeDescriptor* attributes, uint16_t* count,
                                          uint32_t filterSelector, void* filterValue,
                                          uint32_t flags, uint16_t* more);

/* Not offered: reads none of its arguments (any may be null), writes nothing and always
 * returns VIM_NOT_SUPPORTED. */
VIM_EXPORT VimStatus VIMENUMERATEMSGATTRVALUES(VimContainer* container, uint32_t selector,
                                               VimReference* position, uint16_t* count,
                                               void* buffer, uint16_t* more);

/* Deletes the message reference names from the mail system. The container does not change:
 * the slot keeps its identifier and every other reference keeps its meaning; a later call
 * with the same reference reaches the mail system with the removed message's identifier and
 * fails as it answers (VIM_BAD_PARAM once the message is gone). reference: kind 1 and an
 * index below the number of messages the container has met (so neither the start position
 * nor the message after the last one met), passed by value.
 *   VIM_SUCCESS              the message was deleted
 *   VIM_INVALID_OBJECT       container is null
 *   VIM_BAD_PARAM            reference is not a message the container has met (no mail-system
 *                            call made), or the mail system does not hold the message
 *   VIM_INSUFFICIENT_MEMORY  the mail system ran out of memory
 *   VIM_FAILURE              the mail system refused the deletion for any other reason */
VIM_EXPORT VimStatus VIMREMOVEMESSAGE(VimContainer* container, VimReference reference);

/* Tells whether mail has arrived since the previous query of the same account. Each call
 * visits every unread message of the inbox (envelope only, read state unchanged) and takes
 * its date received to the minute; newMail (out) is 1 when one of them is later than the
 * account's mark, else 0, and the mark becomes the latest of them. The mark belongs to the
 * account (its login, letter case ignored), not to the session: it is shared by every
 * session of that account in the process, starts at 0 (before 1990) when the library is
 * loaded, only grows, and is kept nowhere else. So a message received in the same minute as
 * the latest unread one already seen does not count as new; one a minute later does; a
 * message marked unread again counts only when it is later than the mark. An unread
 * message that cannot be read, or has no date received, is passed over.
 * session (in): an open session.
 *   VIM_SUCCESS         newMail is written; also when the walk of the inbox fails part way,
 *                       newMail then telling what the messages seen before showed
 *   VIM_BAD_PARAM       newMail is null (tested first)
 *   VIM_INVALID_OBJECT  session is null; newMail is not written */
VIM_EXPORT VimStatus VIMQUERYNEWMESSAGES(VimSession* session, uint16_t* newMail);

/* Not offered: reads none of its arguments (any may be null), writes nothing and always
 * returns VIM_NOT_SUPPORTED. A client counts unread messages with VIMENUMERATEMESSAGES and
 * VIM_ENUMERATE_UNREAD_ONLY. */
VIM_EXPORT VimStatus VIMQUERYUNREADMAILCOUNT(VimSession* session, uint32_t* count);


/* ---- Reading ------------------------------------------------------------------------- */

/* Filter of VIMENUMERATEMESSAGEITEMS, by item class: with the value VIM_ITEM_ATTACHED_FILE
 * only the attachments are listed, with any other value only the note text. */
#define VIM_ITEM_FILTER_CLASS 13u

/* One item of a message, as VIMENUMERATEMESSAGEITEMS describes it. A message's items are
 * its note text (always there, reference kind 1 index 0) followed by one file item per
 * attachment (reference kind 2, index 0, 1, ...). */
typedef struct VimItemRecord {
    uint32_t itemClass;       /* VIM_ITEM_NOTE_TEXT or VIM_ITEM_ATTACHED_FILE */
    char type[64];            /* "VIM_TEXT" for the note text, empty for a file */
    char name[256];           /* note text: the subject; file: the attachment's name; cut to 255 */
    char path[256];           /* file: where its data lies, cut to 255; empty for the note text */
    uint32_t size;            /* note text: its length + 1, or 0 without text; file: its size */
    VimReference reference;   /* the item, for VIMGETMESSAGEITEM and VIMOPENMESSAGEITEM */
} VimItemRecord;
VIM_ASSERT_SIZE(VimItemRecord, 592);

/* A stream over the note text of a message, read piece by piece. */
typedef struct VimItemStream VimItemStream;

/* Opens the message reference names, as the mail system holds it, without changing its
 * read state. Its attachments are written to temporary files that live as long as the
 * message. reference: a message reference of container, or the start position, which opens
 * the message after the last one the container knows. reserved: not read.
 * message (out): the new message handle, the client's until VIMCLOSEMESSAGE; set to null
 * when memory runs out. The message does not depend on the container staying open.
 *   VIM_SUCCESS              the message was opened
 *   VIM_INVALID_OBJECT       container is null (tested first), or reference is not a
 *                            message reference of it
 *   VIM_BAD_PARAM            message is null
 *   VIM_INSUFFICIENT_MEMORY  memory ran out, here or in the mail system
 *   VIM_FAILURE              the mail system refused to walk the inbox or to read the
 *                            message (also when no message follows a start position) */
VIM_EXPORT VimStatus VIMOPENMESSAGE(VimContainer* container, VimReference reference,
                                    uint32_t reserved, VimMessage** message);

/* Marks the message reference names as read in the mail system; nothing else is given.
 *   VIM_SUCCESS              the message is read
 *   VIM_INVALID_OBJECT       container is null, or reference is not a message reference of it
 *   VIM_INSUFFICIENT_MEMORY  memory ran out, here or in the mail system
 *   VIM_FAILURE              the mail system refused the request */
VIM_EXPORT VimStatus VIMMARKMESSAGEASREAD(VimContainer* container, VimReference reference);

/* Reads header attributes of a received message (one opened with VIMOPENMESSAGE, or an
 * extracted message that names its sender). attributes: count descriptors, each a selector,
 * the size of its buffer and the buffer, which receives the value:
 *   VIM_HEADER_DATE (12 bytes)          date received; 1 January 1901, 00:00 when absent
 *   VIM_HEADER_FROM (2316 bytes)        the sender; name and address cut to 1023
 *                                          characters; only the texts and their terminators
 *                                          are written into the text fields
 *   VIM_HEADER_FROM_NAME (length + 1)   sender's display name, whole
 *   VIM_HEADER_71, VIM_HEADER_79 (2) 16-bit 1 and 0
 *   VIM_HEADER_SUBJECT (length + 1)     subject, whole
 *   VIM_HEADER_SUBJECT_LENGTH (4)       32-bit length of the subject
 *   VIM_HEADER_MESSAGE_TYPE (9)         "VIM_MAIL"
 *   VIM_HEADER_MESSAGE_IDENTITY (17)    the 16-character date received ("YYYY/MM/DD
 *                                          HH:MM"; blanks where it is absent or shorter)
 *                                          followed by as much of the sender's address as
 *                                          fits, zero-filled and always terminated
 * Descriptors are taken in order; a failure leaves the buffers of earlier ones filled.
 *   VIM_SUCCESS              every value was written
 *   VIM_INVALID_OBJECT       message is null or hollow, or has no sender (a composed one)
 *   VIM_BAD_PARAM            attributes is null, or a descriptor's buffer is null
 *   VIM_NOT_SUPPORTED        a selector of the interface not offered (20, 21, 27, 40, 57,
 *                            60, 74, 78, 82, 84)
 *   VIM_INVALID_SELECTOR     any other selector not listed above
 *   VIM_BUF_TOO_SMALL        a buffer smaller than its value needs; texts are not cut */
VIM_EXPORT VimStatus VIMGETMESSAGEHEADER(VimMessage* message, uint16_t count,
                                         VimAttributeDescriptor* attributes);

/* Not offered: reads none of its arguments (any may be null), writes nothing and always
 * returns VIM_NOT_SUPPORTED. */
VIM_EXPORT VimStatus VIMENUMERATEMESSAGEHEADERATTRS(VimMessage* message, VimReference* position,
                                                    uint16_t* count, uint32_t* selectors,
                                                    uint16_t* more);

/* Describes the items of a message (received or composed) in item records.
 * position (in/out): the item after (or, backward, before) which to continue, or the start
 * position (all zero). It is updated at every step and ends on the last item stepped onto;
 * after running off the end forward it names no item, and passing it again gives
 * VIM_BAD_PARAM. skip: every skip-th item is described, backward when negative; not 0, and
 * exactly 1 from a start position. count (in/out): in, the room in records; out, the
 * records written when the list was finished (left as it was when the array filled).
 * filterSelector, filterValue: VIM_ITEM_FILTER_CLASS with a value (must be non-null) of
 * VIM_ITEM_ATTACHED_FILE lists only attachments, with any other value only the note text; any
 * other selector lists everything and filterValue is not read.
 * more (out): 0 when the list was finished, 1 when the array filled first.
 *   VIM_SUCCESS         the items were described
 *   VIM_INVALID_OBJECT  message is null or hollow
 *   VIM_BAD_PARAM       a required pointer is null; skip is 0; a start position with skip
 *                       other than 1; a position that names no item
 *   VIM_FAILURE         the size of an attachment's file cannot be read (records already
 *                       written stay written, more is 1) */
VIM_EXPORT VimStatus VIMENUMERATEMESSAGEITEMS(VimMessage* message, VimReference* position,
                                              int32_t skip, uint16_t* count,
                                              VimItemRecord* records, uint32_t filterSelector,
                                              uint32_t* filterValue, uint16_t* more);

/* Delivers one item whole.
 * Note text (item kind 1, index 0): type must be VIM_TYPE_TEXT or VIM_TYPE_UNWRAPPED_TEXT
 * (any letter case; both give the text as it is); data->buffer receives the text and its
 * terminator, data->size is in its capacity and out the bytes written (0 when the message
 * has no text, after a lone terminator when the capacity allows one). kind is not read.
 * Attachment (item kind 2): type must be null or empty and kind VIM_KIND_FILE; the
 * attachment is copied into the file data->fileName (created or truncated), which then
 * carries the attachment's modification time. size, buffer and offset are not used.
 *   VIM_SUCCESS              the item was delivered
 *   VIM_INVALID_OBJECT       message is null or hollow
 *   VIM_BAD_PARAM            data, its buffer (text) or fileName (file), or type (text) is
 *                            null; item names no item
 *   VIM_CONV_NOT_SUPPORTED   a text type other than the two, or a type given for a file
 *   VIM_UNSUPPORTED_TYPE     kind is not VIM_KIND_FILE for a file
 *   VIM_BUF_TOO_SMALL        the buffer cannot hold the text and its terminator
 *   VIM_READ_FAILURE         the attachment's data cannot be opened
 *   VIM_WRITE_FAILURE        the target cannot be created or written (it stays as far as it
 *                            was written)
 *   VIM_INSUFFICIENT_MEMORY  no memory for the copy */
VIM_EXPORT VimStatus VIMGETMESSAGEITEM(VimMessage* message, VimReference item, const char* type,
                                       uint32_t kind, VimItemData* data);

/* Opens a stream on an item for VIMREADMESSAGEITEM; only the note text can be read
 * through one. The stream refers to message without owning it: close the stream first.
 * type: for the note text VIM_TYPE_TEXT or VIM_TYPE_UNWRAPPED_TEXT (must not be null, also
 * for a file, where it is not compared). kind: for a file, VIM_KIND_FILE.
 * stream (out): the new stream, the client's until VIMCLOSEMESSAGEITEM; null when memory
 * runs out.
 *   VIM_SUCCESS              the stream was opened
 *   VIM_INVALID_OBJECT       message is null or hollow
 *   VIM_BAD_PARAM            stream or type is null; item names no item
 *   VIM_CONV_NOT_SUPPORTED   a text type other than the two
 *   VIM_UNSUPPORTED_TYPE     kind 5 for a file
 *   VIM_INVALID_SELECTOR     any other kind but VIM_KIND_FILE for a file
 *   VIM_INSUFFICIENT_MEMORY  the stream cannot be allocated */
VIM_EXPORT VimStatus VIMOPENMESSAGEITEM(VimMessage* message, VimReference item, const char* type,
                                        uint32_t kind, VimItemStream** stream);

/* Reads the next piece of the note text. The progress lies in data, not in the stream: set
 * data->offset to 0 once, then call again with data->size set to the room in data->buffer
 * until a call gives a size of 0. Each call copies up to size bytes from offset on (the
 * text's terminator counts as its last byte), zero-fills the rest of the size bytes, sets
 * size to the bytes delivered and advances offset by them.
 *   VIM_SUCCESS         a piece (possibly empty) was delivered
 *   VIM_INVALID_OBJECT  stream is null, or its message is null or hollow
 *   VIM_BAD_PARAM       data or its buffer is null; the stream is not on the note text */
VIM_EXPORT VimStatus VIMREADMESSAGEITEM(VimItemStream* stream, VimItemData* data);

/* Releases a stream; its message is not touched.
 *   VIM_SUCCESS         the stream was released
 *   VIM_INVALID_OBJECT  stream is null */
VIM_EXPORT VimStatus VIMCLOSEMESSAGEITEM(VimItemStream* stream);

/* Attribute selectors of VIMENUMERATEMESSAGERECIPIENTS; element n is the value for the n-th
 * recipient delivered by the call. */
#define VIM_RECIPIENT_ATTR_NAME 53u       /* text: the display name, whole, at n * size; size
                                           * at least its length + 1 ("" when absent) */
#define VIM_RECIPIENT_ATTR_RECIPIENT 75u  /* VimRecipient at n * 2316 whatever the size, which
                                           * must be at least 2316: name and address cut to
                                           * 1023 characters, only the texts and their
                                           * terminators written */

/* Walks the recipients of one class of a message (received, or composed) and writes the
 * attributes asked for of every skip-th one.
 * recipientClass: VIM_RECIPIENT_TO, VIM_RECIPIENT_CC or VIM_RECIPIENT_BCC. Only recipients
 * of that class are delivered; the others are stepped over and do not count against skip.
 * position (in/out): only its index is used, as the place in the message's whole recipient
 * list (of every class, from 0) of the next recipient to consider; the start position (all
 * zero) is recipient 0. The first recipient delivered is the one the position names (or
 * the first of the class after it), and after the call the index names the recipient after
 * the last one considered (before it, walking backward), so the same position continues
 * the walk. skip: not 0; every skip-th recipient of the class is delivered, walking
 * backward when negative; exactly 1 from the start position. attributeCount, attributes
 * (in): descriptors of VIM_RECIPIENT_ATTR_NAME or VIM_RECIPIENT_ATTR_RECIPIENT, each with
 * the size of one element and an array with room for *count elements. count (in/out): in,
 * the most recipients to deliver; out, those delivered when the list ran out (left as it
 * was when the room was filled). more (out): 1 when the room was filled, 0 when the list
 * ran out.
 *   VIM_SUCCESS           the recipients were delivered
 *   VIM_INVALID_OBJECT    message is null or hollow (tested first)
 *   VIM_BAD_PARAM         position, count, more or attributes is null; skip is 0; a start
 *                         position with skip other than 1; a descriptor's buffer is null
 *   VIM_INVALID_SELECTOR  recipientClass is not one of the three; a descriptor's selector is
 *                         neither of the two (count then holds the recipients delivered)
 *   VIM_BUF_TOO_SMALL     an element is too small for its value
 * After a descriptor fails, the position stays on the recipient being delivered and the
 * elements written before stay written; more is not written. */
VIM_EXPORT VimStatus VIMENUMERATEMESSAGERECIPIENTS(VimMessage* message, uint32_t recipientClass,
                                                   VimReference* position, int32_t skip,
                                                   uint16_t attributeCount,
                                                   const VimAttributeDescriptor* attributes,
                                                   uint16_t* count, uint16_t* more);

/* Not offered (Simple MAPI knows no messages inside messages): reads none of its arguments
 * (any may be null), writes nothing and always returns VIM_NOT_SUPPORTED. A message
 * carried inside another arrives as an attachment. */
VIM_EXPORT VimStatus VIMOPENNESTEDMESSAGE(VimMessage* message, VimReference item, uint32_t reserved,
                                          VimMessage** nested);

/* Not offered (Simple MAPI knows no signed messages): reads none of its arguments (any may
 * be null), writes nothing and always returns VIM_NOT_SUPPORTED. */
VIM_EXPORT VimStatus VIMVERIFYMESSAGESIGNATURE(VimMessage* message, uint16_t* verified);


/* ---- Address books ------------------------------------------------------------------- */

/* An address book is a container of the mail manager's name service: the post office's
 * public address list, or the user's personal book. Books and entries are listed with a
 * position record (a VimReference the client keeps between calls): all zero starts at the
 * beginning, and each call leaves it where the next call goes on. A skip of n returns
 * every n-th book or entry; a negative skip lists entries backwards. count is the room on
 * the way in and the number delivered on the way out; *more is set to 1 when one more
 * could have been delivered.
 *
 * Attribute values go into the descriptors' buffers, the value for the i-th book or entry
 * delivered (from 0) at buffer + i * size. For books, 32-bit values go at buffer + 4 * i
 * whatever the element size. */

/* Special names of VIMOPENADDRESSBOOK (compared exactly, letter case included). */
#define VIM_AB_PUBLIC "VIM_PUBLIC"     /* the first public book: the post office's list */
#define VIM_AB_PRIVATE "VIM_PRIVATE"   /* the first private book: the user's own */

/* Attribute selectors of books (VIMENUMERATEADDRESSBOOKS) and entries. */
#define VIM_AB_ATTR_ADDRESS 1u         /* entry: VimAddress, type VIM_TYPE_NAME, value the
                                        * mail address; needs 4 + address length + 1 */
#define VIM_AB_ATTR_EMPTY_NAME 2u      /* entry: VimName of type VIM_TYPE_NAME with empty
                                        * address type and value; needs 261 */
#define VIM_AB_ATTR_FREE_TEXT 14u      /* entry: the entry's free text ("" when it has
                                        * none); needs length + 1 */
#define VIM_AB_ATTR_DISPLAY_NAME 22u   /* book: its name as the name service shows it */
#define VIM_AB_ATTR_32 32u             /* entry: not supported (VIM_NOT_SUPPORTED) */
#define VIM_AB_ATTR_43 43u             /* entry: not supported (VIM_NOT_SUPPORTED) */
#define VIM_AB_ATTR_50 50u             /* entry: not supported (VIM_NOT_SUPPORTED) */
#define VIM_AB_ATTR_NAME 53u           /* book: the name VIMOPENADDRESSBOOK accepts; entry:
                                        * its name. Text, needs length + 1. Listing a
                                        * group's members it is a VimName (address type
                                        * "MAPI"), needing 260 + length + 1 */
#define VIM_AB_ATTR_NAME_73 73u        /* entry: the same as VIM_AB_ATTR_NAME */
#define VIM_AB_ATTR_REFERENCE 76u      /* entry: VimReference naming the entry, kind 1 and
                                        * its index in the book; needs 8 */
#define VIM_AB_ATTR_86 86u             /* book: 32-bit value, always 102 */
#define VIM_AB_ATTR_TYPE 98u           /* book: 32-bit VIM_TYPE_NAME (55); entry: 32-bit
                                        * VIM_AB_ENTRY_USER or VIM_AB_ENTRY_GROUP */
#define VIM_AB_ATTR_REFERENCE_VALUE 268u /* entry: 32-bit index field of that reference */
#define VIM_AB_ATTR_ENTRY_COUNT 269u   /* entry: 32-bit number of entries in the book */

/* Entry types: what VIM_AB_ATTR_TYPE reports, and the filters of
 * VIMENUMERATEADDRESSBOOKENTRIES. */
#define VIM_AB_ENTRY_USER 26u          /* users */
#define VIM_AB_ENTRY_GROUP 38u         /* groups */
#define VIM_AB_ENTRY_ALL 58u           /* filter: users and groups */
#define VIM_AB_ENTRY_NONE 93u          /* filter: nothing (the call returns at once) */

/* Lists the address books the session can see, in the name service's order: the public
 * address list, then the user's personal book.
 * session (in): an open session. position (in/out): all zero to start; kind 1 and index k
 * to go on after the first k books. The call sets kind 1 and the index to the number of
 * books consumed (returned and skipped), so the same record continues the listing.
 * skip: 1 for every book, n (> 1, only from a kind-1 position) for every n-th. A negative
 * skip counts backwards from the end and returns no books. attributeCount, attributes
 * (in): the values wanted for each book (VIM_AB_ATTR_DISPLAY_NAME, VIM_AB_ATTR_NAME,
 * VIM_AB_ATTR_86, VIM_AB_ATTR_TYPE). count (in/out): books wanted / books returned.
 * more (out): 1 when a further book follows.
 *   VIM_SUCCESS          the books were listed; also when the position lies past the end
 *                        (count 0)
 *   VIM_INVALID_OBJECT   session is null (tested first)
 *   VIM_BAD_PARAM        position, attributes, count or more is null, a descriptor's buffer
 *                        is null, skip is 0, or an all-zero position has a skip other
 *                        than 1
 *   VIM_BUF_TOO_SMALL    an element is too small for its value
 *   VIM_INVALID_SELECTOR a selector is not a book attribute
 *   VIM_FAILURE          the name service failed
 * After the last three, count is as passed; values already written stay in the buffers. */
VIM_EXPORT VimStatus VIMENUMERATEADDRESSBOOKS(VimSession* session, VimReference* position, int32_t skip,
                                              uint16_t attributeCount,
                                              const VimAttributeDescriptor* attributes, uint16_t* count,
                                              uint16_t* more);

/* Opens an address book. name (in): a book's own name (VIM_AB_ATTR_NAME of the listing),
 * or VIM_AB_PUBLIC or VIM_AB_PRIVATE for the first public or private book; names are
 * compared exactly, so "vim_public" is only a book's name. book (out): the new handle,
 * the client's until VIMCLOSEADDRESSBOOK; the book must be closed before its session.
 *   VIM_SUCCESS             the book is open
 *   VIM_INVALID_OBJECT      session is null (tested first)
 *   VIM_BAD_PARAM           name or book is null
 *   VIM_NAME_NOT_FOUND      no book has that name
 *   VIM_INSUFFICIENT_MEMORY memory ran out; *book is null
 *   VIM_FAILURE             the name service failed; *book is null if the book's entry
 *                           list could not be opened */
VIM_EXPORT VimStatus VIMOPENADDRESSBOOK(VimSession* session, const char* name, VimAddressBook** book);

/* Closes an address book and releases the handle, with every entry reference of kind 2
 * that it handed out.
 *   VIM_SUCCESS         the book is closed; the handle is invalid
 *   VIM_INVALID_OBJECT  book is null
 *   VIM_FAILURE         the name service refused to close the book's list; the handle
 *                       stays valid */
VIM_EXPORT VimStatus VIMCLOSEADDRESSBOOK(VimAddressBook* book);

/* Subtrees are not offered: the whole book is always the current subtree. Setting one
 * reads none of the arguments and always returns VIM_SUCCESS. */
VIM_EXPORT VimStatus VIMSETCURRENTSUBTREE(VimAddressBook* book, VimReference subtree, const char* name);

/* Gives the current subtree: *subtree receives eight zero bytes and name an empty string.
 * book and size are not read.
 *   VIM_SUCCESS    written
 *   VIM_BAD_PARAM  subtree or name is null; nothing written */
VIM_EXPORT VimStatus VIMGETCURRENTSUBTREE(VimAddressBook* book, VimReference* subtree, uint16_t size,
                                          char* name);

/* Lists the entries of an open book, every skip-th of the given type, in the book's order
 * (backwards for a negative skip).
 * subtree, subtreeName: not read. position (in/out): all zero starts with the first entry
 * (the last for a negative skip); kind 1 and index k goes on at entry k + skip; any other
 * value starts with the first entry and counts the index on from k. The call leaves kind 1
 * and the index of the last entry it examined, so the same record continues the listing.
 * attributeCount, attributes (in): the entry attributes wanted. count (in/out): entries
 * wanted / returned; with 0 no entry is returned, but *more tells whether one exists.
 * filter: VIM_AB_ENTRY_USER, VIM_AB_ENTRY_GROUP, VIM_AB_ENTRY_ALL or VIM_AB_ENTRY_NONE.
 * reserved: must be null. more (out): 1 when a further entry follows.
 *   VIM_SUCCESS          the entries were listed; also when the position lies outside the
 *                        book (count 0, position index 0)
 *   VIM_INVALID_OBJECT   book is null (tested first)
 *   VIM_BAD_PARAM        more, position, attributes or count is null, skip is 0, reserved
 *                        is not null, or a descriptor's buffer is null
 *   VIM_INVALID_SELECTOR filter or an attribute selector is not listed
 *   VIM_NOT_SUPPORTED    an attribute is one of VIM_AB_ATTR_32, _43, _50
 *   VIM_BUF_TOO_SMALL    an element is too small for its value
 *   VIM_FAILURE          the name service failed
 * An attribute that fails leaves the position exactly as it was and count as passed;
 * values already written stay in the buffers. */
VIM_EXPORT VimStatus VIMENUMERATEADDRESSBOOKENTRIES(VimAddressBook* book, VimReference subtree,
                                                    const char* subtreeName, VimReference* position,
                                                    int32_t skip, uint16_t attributeCount,
                                                    const VimAttributeDescriptor* attributes,
                                                    uint16_t* count, uint32_t filter, const void* reserved,
                                                    uint16_t* more);

/* ---- Address-book entries and groups ------------------------------------------------- */

/* Entry references name one entry of an open book for the calls below; they are passed by
 * value and never changed by those calls. Kind VIM_AB_REFERENCE_BY_NAME: the entry is the
 * first of the book whose name equals the call's name argument, ignoring the case of A to
 * Z (VIM_NO_MATCH when none has it, VIM_BAD_PARAM when the name is null). Kind
 * VIM_AB_REFERENCE_BY_INDEX: index is the entry's 0-based place in the book, as attribute
 * VIM_AB_ATTR_REFERENCE of a listing gives it (VIM_FAILURE outside the book). Kind
 * VIM_AB_REFERENCE_RESOLVED: what VIMMATCHADDRESSBOOK gave for this book; it names its
 * entry until the book is closed, whatever is listed or changed meanwhile (VIM_FAILURE
 * for a value this book never gave). Any other kind gives VIM_FAILURE. */
#define VIM_AB_REFERENCE_BY_NAME 0u
#define VIM_AB_REFERENCE_BY_INDEX 1u
#define VIM_AB_REFERENCE_RESOLVED 2u

/* Match types of VIMMATCHADDRESSBOOK. */
#define VIM_AB_MATCH_NAME 36u          /* '$': the whole name, ignoring the case of A to Z */
#define VIM_AB_MATCH_PREFIX 67u        /* 'C': the name's start; "" matches every entry */

/* Texts of entries are given out cut to what a VimName value holds (1023 bytes and the
 * terminator), never inside a UTF-8 sequence, so elements of that size always suffice. */

/* Finds the first entry of the book, in the listing's order, whose name matches text.
 * subtree, subtreeName: not read. selector: VIM_AB_ATTR_NAME or VIM_AB_ATTR_NAME_73 (both
 * match the name). matchType: VIM_AB_MATCH_NAME or VIM_AB_MATCH_PREFIX. reference (out):
 * kind VIM_AB_REFERENCE_RESOLVED naming the entry, good until the book is closed.
 * position (out): kind 1 and the entry's index + 1.
 *   VIM_SUCCESS             found
 *   VIM_INVALID_OBJECT      book is null (tested first)
 *   VIM_BAD_PARAM           text, reference or position is null
 *   VIM_INVALID_SELECTOR    selector or matchType is not listed
 *   VIM_NO_MATCH            no entry matches
 *   VIM_INSUFFICIENT_MEMORY the reference's copy cannot be kept
 *   VIM_FAILURE             the name service failed
 * reference and position are written only on success. */
VIM_EXPORT VimStatus VIMMATCHADDRESSBOOK(VimAddressBook* book, VimReference subtree, const char* subtreeName,
                                         uint32_t selector, const char* text, uint32_t matchType,
                                         VimReference* reference, VimReference* position);

/* Reads attributes of one entry, each value at the start of its descriptor's buffer (the
 * entry attributes of VIMENUMERATEADDRESSBOOKENTRIES; VIM_AB_ATTR_REFERENCE and
 * VIM_AB_ATTR_REFERENCE_VALUE give entry as passed, VIM_AB_ATTR_ENTRY_COUNT the entries of
 * the book). entry, name: the entry (see the references above).
 *   VIM_SUCCESS          every value was written
 *   VIM_INVALID_OBJECT   book is null (tested first)
 *   VIM_BAD_PARAM        attributes or a descriptor's buffer is null
 *   VIM_INVALID_SELECTOR, VIM_NOT_SUPPORTED, VIM_BUF_TOO_SMALL  as for the listing
 *   VIM_NO_MATCH, VIM_FAILURE  the entry cannot be resolved, or the name service failed
 * Values written before a failing descriptor stay. */
VIM_EXPORT VimStatus VIMGETABENTRYATTRIBUTES(VimAddressBook* book, VimReference entry, const char* name,
                                             uint16_t attributeCount, const VimAttributeDescriptor* attributes);

/* Creates an entry in the book: a user (type VIM_AB_ENTRY_USER) with the name service's
 * template fields and the attributes given, or an empty group (VIM_AB_ENTRY_GROUP) named by
 * the VIM_AB_ATTR_NAME attribute (the other attributes are not used). Attributes written:
 * VIM_AB_ATTR_NAME and VIM_AB_ATTR_NAME_73 (a text), VIM_AB_ATTR_ADDRESS (a VimAddress),
 * VIM_AB_ATTR_FREE_TEXT (a text), each read from the start of its buffer. Only the
 * session's personal book can be written; the public list is the administrator's.
 *   VIM_SUCCESS           created
 *   VIM_INVALID_OBJECT    book is null (tested first)
 *   VIM_BAD_PARAM         attributes or a buffer is null; a group without a name
 *   VIM_NAME_EXISTS       an entry of that name exists, ignoring the case of A to Z
 *   VIM_NOT_SUPPORTED     another type; attribute VIM_AB_ATTR_EMPTY_NAME
 *   VIM_UNSUPPORTED_TYPE  attribute VIM_AB_ATTR_32, _43 or _50
 *   VIM_INVALID_SELECTOR  an attribute not listed
 *   VIM_FAILURE           the name service refused (the public list, for one)
 * A creation that fails leaves nothing behind. */
VIM_EXPORT VimStatus VIMCREATEADDRESSBOOKENTRY(VimAddressBook* book, uint32_t type, uint16_t attributeCount,
                                               const VimAttributeDescriptor* attributes);

/* Writes attributes of one entry (those VIMCREATEADDRESSBOOKENTRY writes): all of them, or
 * none when one fails. entry, name: the entry (see the references above).
 *   VIM_SUCCESS           written
 *   VIM_INVALID_OBJECT    book is null (tested first)
 *   VIM_BAD_PARAM         attributes or a buffer is null
 *   VIM_NOT_SUPPORTED     attribute VIM_AB_ATTR_EMPTY_NAME, _32, _43 or _50
 *   VIM_INVALID_SELECTOR  an attribute not listed
 *   VIM_NO_MATCH, VIM_FAILURE  the entry cannot be resolved, or the name service refused
 *                         (an entry of the public list, for one) */
VIM_EXPORT VimStatus VIMSETABENTRYATTRIBUTES(VimAddressBook* book, VimReference entry, const char* name,
                                             uint16_t attributeCount, const VimAttributeDescriptor* attributes);

/* Removes one entry, with every member link to or from it.
 *   VIM_SUCCESS         removed
 *   VIM_INVALID_OBJECT  book is null, or the entry no longer exists
 *   VIM_NO_MATCH, VIM_FAILURE  the entry cannot be resolved, or the name service refused */
VIM_EXPORT VimStatus VIMREMOVEADDRESSBOOKENTRY(VimAddressBook* book, VimReference entry, const char* name);

/* Named attributes are not offered: these read none of their arguments and always return
 * VIM_NOT_SUPPORTED. */
VIM_EXPORT VimStatus VIMENUMERATEABENTRYATTRNAMES(VimAddressBook* book, VimReference entry, const char* name,
                                                  VimReference* position, int32_t skip, uint16_t* count,
                                                  char* names, uint16_t* more);
VIM_EXPORT VimStatus VIMGETABENTRYNAMEDATTRIBUTES(VimAddressBook* book, VimReference entry, const char* name,
                                                  uint16_t attributeCount, const char* const* attributeNames,
                                                  VimAttributeDescriptor* values);
VIM_EXPORT VimStatus VIMSETABENTRYNAMEDATTRIBUTES(VimAddressBook* book, VimReference entry, const char* name,
                                                  uint16_t attributeCount, const char* const* attributeNames,
                                                  const VimAttributeDescriptor* values);

/* Links an entry of the same book into a group, or takes the link away. group, groupName:
 * the group (see the references above). member: only its value is read, the member's name,
 * matched ignoring the case of A to Z; what VIMENUMERATEGROUPMEMBERS gives for attribute
 * VIM_AB_ATTR_NAME names the same member again. Adding a member twice, or removing one
 * that is not linked, changes nothing.
 *   VIM_SUCCESS         done
 *   VIM_INVALID_OBJECT  book is null (tested first)
 *   VIM_BAD_PARAM       member is null
 *   VIM_NO_MATCH        no entry of the book has the member's (or the group's) name
 *   VIM_FAILURE         the group is no group, or the name service refused (a group of the
 *                       public list, for one) */
VIM_EXPORT VimStatus VIMADDGROUPMEMBER(VimAddressBook* book, VimReference group, const char* groupName,
                                       const VimName* member);
VIM_EXPORT VimStatus VIMREMOVEGROUPMEMBER(VimAddressBook* book, VimReference group, const char* groupName,
                                          const VimName* member);

/* Lists the members of a group, users and groups alike, in the order they were added, as
 * VIMENUMERATEADDRESSBOOKENTRIES lists a book (position, skip, count and more alike; no
 * filter), with these differences: VIM_AB_ATTR_NAME and VIM_AB_ATTR_NAME_73 give a VimName
 * (type VIM_TYPE_NAME, address type "MAPI", the member's name as value; needs 260 + length
 * + 1); VIM_AB_ATTR_REFERENCE gives kind 1 and the member's index in the group;
 * VIM_AB_ATTR_ENTRY_COUNT the number of members. group, groupName: the group.
 *   VIM_SUCCESS          listed; also when the position lies outside the group (count 0)
 *   VIM_INVALID_OBJECT   book is null (tested first)
 *   VIM_BAD_PARAM        position, attributes, count or more is null, skip is 0, or a
 *                        descriptor's buffer is null
 *   VIM_INVALID_SELECTOR, VIM_NOT_SUPPORTED, VIM_BUF_TOO_SMALL  as for the listing
 *   VIM_NO_MATCH         no entry has the group's name
 *   VIM_FAILURE          the group is no group, or the name service failed
 * An attribute that fails leaves the position exactly as it was and count as passed. */
VIM_EXPORT VimStatus VIMENUMERATEGROUPMEMBERS(VimAddressBook* book, VimReference group, const char* groupName,
                                              VimReference* position, int32_t skip, uint16_t attributeCount,
                                              const VimAttributeDescriptor* attributes, uint16_t* count,
                                              uint16_t* more);

#ifdef __cplusplus
}
#endif

#endif
