/* The mail manager and its name service: users, address books and groups.
 *
 * Every call returns a 32-bit status: 0 on success, NS_END_OF_LIST when a list has no
 * further entry in the direction of travel, other non-zero values for failures. Handles
 * (mail-manager sessions, name-service sessions, lists, entries) are 32-bit values.
 *
 * Blocks handed out (field blocks, field records) stay the name service's own: they are
 * valid until their list moves or closes, or their entry closes. Callers never free them.
 */
#ifndef OSTRELLE_MAILMGR_H
#define OSTRELLE_MAILMGR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define MAILMGR_EXPORT __attribute__((visibility("default")))
#else
#define MAILMGR_EXPORT
#endif

typedef uint32_t NSSTATUS;
typedef uint32_t NSHANDLE;

/* Results. */
#define NS_SUCCESS 0u
#define NS_ENTRY_NOT_FOUND 1u      /* no such entry, or one in a book the session may not see */
#define NS_FAILURE 2u              /* the post office could not be read or written */
#define NS_BAD_HANDLE 3u           /* 0, closed, or a handle of another kind */
#define NS_BAD_IDENTIFIER 4u       /* not an identifier record of the expected kind */
#define NS_ACCESS_DENIED 5u        /* a book the session may not see */
#define NS_NOT_A_GROUP 6u          /* NSOPENDL, NSUPDATEENTRYLINKS on an entry that is no group */
#define NS_OUT_OF_MEMORY 7u        /* the kernel heap refused a block */
#define NS_READ_ONLY 8u            /* entry opened read-only, account entry, class template */
#define NS_NO_WORKSTATION_USER 9u  /* LOGON: no Simple MAPI logon, or its account is gone */
#define NS_BAD_FIELD 10u           /* the entry has no such field, or it cannot be set */
#define NS_BAD_ARGUMENT 11u        /* null pointer, bad count, fraction, mode or class, buffer too small */
#define NS_BAD_LINK 12u            /* a link between different books, or of a group to itself */
#define NS_END_OF_LIST 17u

/* Field identifiers. Fields whose identifier masked with NS_FIELD_NESTED_MASK equals
 * NS_FIELD_ENTRY_RECORD hold a nested field block. */
#define NS_FIELD_NAME 0x0000u          /* text */
#define NS_FIELD_ADDRESS 0x0004u       /* text */
#define NS_FIELD_FREE_TEXT 0x0009u     /* text */
#define NS_FIELD_IDENTIFIER 0x3000u    /* identifier record */
#define NS_FIELD_PRIVATE_FLAG 0x5000u  /* one byte, non-zero for a private address book */
#define NS_FIELD_GROUP_FLAG 0x5003u    /* 32 bits, non-zero for a group */
#define NS_FIELD_ENTRY_RECORD 0xC000u  /* nested field block: one list entry */
#define NS_FIELD_NESTED_MASK 0xF000u

/* Field block (all values 32-bit little-endian, offsets counted from byte 8):
 *   0  field identifier of the block
 *   4  size in bytes of the rest of the block, from byte 8 on
 *   8  offset of the index
 *   index + 0          number N of fields
 *   index + 4 + 12k    identifier of field k
 *   index + 8 + 12k    size of field k
 *   index + 12 + 12k   offset of field k's record
 * Field record: identifier (32), size of data (32), data.
 * Identifier record: its own size in bytes (32, this word included), then the name
 * service's bytes; a container's holds its name as text from byte 4. */
#define NS_FIELD_BLOCK_HEADER 8u
#define NS_FIELD_RECORD_HEADER 8u

/* Position of NSSETFRACPOS: 0/1 before the first entry, 1/1 after the last. */
typedef struct NSFraction {
    uint32_t numerator;
    uint32_t denominator;
} NSFraction;

/* Seek count that moves to the end of a list. */
#define NS_SEEK_TO_END 0x7FFFFFFF

/* Joins the workstation's user, the account of the latest successful Simple MAPI logon of
 * this process. The first six arguments are accepted and not examined. */
MAILMGR_EXPORT NSSTATUS LOGON(const char* server, const char* user, const char* password,
                              const char* options, uint16_t flags, uint32_t mode,
                              void* reserved, NSHANDLE* mailSession);
/* Ends the mail-manager session held at *mailSession and sets it to 0. */
MAILMGR_EXPORT NSSTATUS LOGOFF(NSHANDLE* mailSession, uint32_t flags);
/* Class 7 writes the user's display name (the login when there is none) as text at byte 8
 * of buffer; *size holds the buffer's size on the way in and the bytes used on the way out. */
MAILMGR_EXPORT NSSTATUS GETSESSIONINFORMATION(NSHANDLE mailSession, uint16_t infoClass,
                                              void* reserved, uint16_t* infoType,
                                              void* buffer, uint16_t* size);

MAILMGR_EXPORT NSSTATUS NSBEGINSESSION(NSHANDLE mailSession, NSHANDLE* nameServiceSession);
MAILMGR_EXPORT NSSTATUS NSENDSESSION(NSHANDLE nameServiceSession);

/* Lists. */
MAILMGR_EXPORT NSSTATUS NSOPENHIERARCHY(NSHANDLE session, uint32_t* unused, NSHANDLE* list);
MAILMGR_EXPORT NSSTATUS NSOPENCLASSLIST(NSHANDLE session, uint32_t* unused, NSHANDLE* list);
MAILMGR_EXPORT NSSTATUS NSOPENLIST(NSHANDLE session, uint32_t reserved1, uint32_t reserved2,
                                   const void* containerId, uint32_t reserved3, uint32_t reserved4,
                                   uint32_t reserved5, uint32_t* unused, NSHANDLE* list);
MAILMGR_EXPORT NSSTATUS NSOPENDL(NSHANDLE session, uint32_t reserved1, uint32_t reserved2,
                                 const void* groupId, uint32_t reserved3, uint32_t* unused,
                                 NSHANDLE* list);
MAILMGR_EXPORT NSSTATUS NSSETFRACPOS(NSHANDLE list, const NSFraction* fraction);
MAILMGR_EXPORT NSSTATUS NSLISTSEEK(NSHANDLE list, int32_t count, int32_t* moved);
MAILMGR_EXPORT NSSTATUS NSGETENTRIES(NSHANDLE list, uint32_t wanted, void** fieldBlock);
MAILMGR_EXPORT NSSTATUS NSSAVELISTPOS(NSHANDLE list, uint32_t* token);
MAILMGR_EXPORT NSSTATUS NSRESTORELISTPOS(NSHANDLE list, uint32_t token);
MAILMGR_EXPORT NSSTATUS NSCLOSELIST(NSHANDLE list);

/* Entries. */
MAILMGR_EXPORT NSSTATUS NSOPENENTRY(NSHANDLE session, const void* entryId, uint32_t readOnly,
                                    NSHANDLE* entry);
MAILMGR_EXPORT NSSTATUS NSGETONEFIELD(NSHANDLE entry, uint32_t fieldId, void** fieldRecord);
MAILMGR_EXPORT NSSTATUS NSSETONEFIELD(NSHANDLE entry, uint32_t fieldId, uint32_t size,
                                      const void* data);
MAILMGR_EXPORT NSSTATUS NSGETALLFIELDS(NSHANDLE entry, void** fieldBlock);
MAILMGR_EXPORT NSSTATUS NSCREATEENTRY(NSHANDLE session, const void* containerId,
                                      const void* templateBlock, NSHANDLE* entry);
MAILMGR_EXPORT NSSTATUS NSCREATEDL(NSHANDLE session, const void* containerId, NSHANDLE* entry);
MAILMGR_EXPORT NSSTATUS NSCLOSEENTRY(NSHANDLE entry, uint16_t store);
MAILMGR_EXPORT NSSTATUS NSDELETEENTRY(NSHANDLE session, uint32_t count, const void* const* entryIds);
MAILMGR_EXPORT NSSTATUS NSUPDATEENTRYLINKS(NSHANDLE session, const void* groupId,
                                           uint32_t* removeCount, const void* const* removeIds,
                                           uint32_t* addCount, const void* const* addIds);

#ifdef __cplusplus
}
#endif

#endif
