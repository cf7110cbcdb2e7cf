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

/* Where item data lies when a client gives it or takes it: size bytes at buffer, or the
 * file fileName (offset is not used by this library). */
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

/* ---- Sessions ------------------------------------------------------------------------ */

/* ---- Composing and sending ----------------------------------------------------------- */

/* ---- Container ----------------------------------------------------------------------- */

/* ---- Reading ------------------------------------------------------------------------- */

/* ---- Address books ------------------------------------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif
