/* The mail manager and its name service: users, address books and groups, kept in the
 * directory of the post office (postoffice.db).
 *
 * Every call returns a 32-bit status: 0 on success, NS_END_OF_LIST when a list has no
 * further entry in the direction of travel, other non-zero values (listed below) for
 * failures. Every call first checks its handles: 0, a closed handle, or a handle of another
 * kind gives NS_BAD_HANDLE. A logon, open or create that fails sets its out handle to 0
 * (when the pointer is not null); a fault made due by the test hooks returns its result and
 * touches nothing. Handles (mail-manager sessions, name-service sessions, lists, entries)
 * are 32-bit values, never 0, never given out twice in a process.
 *
 * What a session sees: the post office's public address list (private flag 0), where every
 * account appears as a user entry (name: display name, else login; address login@domain)
 * beside the entries and groups the administrator keeps there (ostrelle-po), all of them
 * read-only to sessions; and the session user's own personal address book (private flag
 * 1), the only book a session changes. Identifier records handed in are checked against
 * the directory and the user: a record of another user's book, an altered record, or one
 * of a deleted entry reaches nothing.
 *
 * Blocks handed out (field blocks, field records) stay the name service's own: a list's
 * block is valid until the list moves (NSSETFRACPOS, NSLISTSEEK, NSGETENTRIES,
 * NSRESTORELISTPOS) or closes; an entry's blocks until the entry closes. Callers never free
 * them.
 *
 * Lists and entries stay usable after the session they were opened under has ended; they
 * are released only by NSCLOSELIST and NSCLOSEENTRY.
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

/* Results. A caller may rely on 0, NS_ENTRY_NOT_FOUND from NSDELETEENTRY and
 * NS_END_OF_LIST; the other values say why a call failed. */
#define NS_SUCCESS 0u
#define NS_ENTRY_NOT_FOUND 1u      /* no such entry, or one in a book the session may not see */
#define NS_FAILURE 2u              /* the post office could not be read or written */
#define NS_BAD_HANDLE 3u           /* 0, closed, or a handle of another kind */
#define NS_BAD_IDENTIFIER 4u       /* not an identifier record of the expected kind */
#define NS_ACCESS_DENIED 5u        /* a book the session may not see */
#define NS_NOT_A_GROUP 6u          /* NSOPENDL, NSUPDATEENTRYLINKS on an entry that is no group */
#define NS_OUT_OF_MEMORY 7u        /* the kernel heap refused a block */
#define NS_READ_ONLY 8u            /* entry opened read-only, the public list, class template */
#define NS_NO_WORKSTATION_USER 9u  /* LOGON: no Simple MAPI logon, or its account is gone */
#define NS_BAD_FIELD 10u           /* the entry has no such field, or it cannot be set */
#define NS_BAD_ARGUMENT 11u        /* null pointer, bad count, fraction, mode or class, buffer too small */
#define NS_BAD_LINK 12u            /* a member of another book, a class template, or the group itself */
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

/* Field block (all values 32-bit little-endian, offsets counted from byte 8; records are
 * padded to 4 bytes, the index follows the header at offset 4):
 *   0  field identifier of the block
 *   4  size in bytes of the rest of the block, from byte 8 on
 *   8  offset of the index
 *   index + 0          number N of fields
 *   index + 4 + 12k    identifier of field k
 *   index + 8 + 12k    size of field k
 *   index + 12 + 12k   offset of field k's record
 * The size of field k is the size word of its record. For a nested field (identifier masked
 * with 0xF000 is 0xC000) the record is itself a field block, whose size word is its rest.
 * Field record: identifier (32), size of data (32), data; a text holds its terminator.
 * Identifier record: its own size in bytes (32, this word included), then the name
 * service's bytes; a container's holds its name as text from byte 4. Copies of a record
 * (its first word says how many bytes) designate the same thing.
 *
 * NSGETENTRIES hands out a block of identifier 0 whose fields are entry records (field
 * 0xC000), one per entry read. An entry record holds 0x3000 (identifier record), 0 (name)
 * and 0x5003 (group flag) for an entry, 0x5000 (private flag) instead of 0x5003 for a book
 * of the hierarchy. NSGETALLFIELDS hands out a block of identifier 0xC000 holding every
 * field of the entry, 0x3000 included once the entry is stored. */
#define NS_FIELD_BLOCK_HEADER 8u
#define NS_FIELD_RECORD_HEADER 8u

/* Position of NSSETFRACPOS: 0/1 before the first entry, 1/1 after the last. */
typedef struct NSFraction {
    uint32_t numerator;
    uint32_t denominator;
} NSFraction;

/* Seek count that moves to the end of a list. */
#define NS_SEEK_TO_END 0x7FFFFFFF

/* Joins the workstation's user: the account of the latest successful Simple MAPI logon of
 * this process, in the post office named by OSTRELLE_POSTOFFICE. The first seven arguments
 * are accepted and not examined. Out: *mailSession, the new logon.
 * NS_BAD_ARGUMENT: mailSession null. NS_NO_WORKSTATION_USER: no Simple MAPI logon yet, or its
 * account no longer exists. NS_FAILURE: the post office cannot be opened. */
MAILMGR_EXPORT NSSTATUS LOGON(const char* server, const char* user, const char* password,
                              const char* options, uint16_t flags, uint32_t mode,
                              void* reserved, NSHANDLE* mailSession);
/* Ends the mail-manager logon held at *mailSession and sets *mailSession to 0. Sessions,
 * lists and entries opened under it stay usable. flags is not examined.
 * NS_BAD_ARGUMENT: mailSession null. NS_BAD_HANDLE: *mailSession is no open logon. */
MAILMGR_EXPORT NSSTATUS LOGOFF(NSHANDLE* mailSession, uint32_t flags);
/* Class 7, the user's name: writes into buffer a 32-bit count of the bytes used, the 32-bit
 * class, and from byte 8 the user's display name (the login when there is none) with its
 * terminator. *size holds the buffer's size on the way in and the bytes used on the way
 * out; nothing is written past the size given. *infoType (when not null) receives the
 * class. reserved is not examined.
 * NS_BAD_HANDLE: no such logon. NS_BAD_ARGUMENT: a class other than 7, buffer or size null,
 * or a buffer too small for the name (nothing written). */
MAILMGR_EXPORT NSSTATUS GETSESSIONINFORMATION(NSHANDLE mailSession, uint16_t infoClass,
                                              void* reserved, uint16_t* infoType,
                                              void* buffer, uint16_t* size);

/* Begins a name-service session of the logon's user. Out: *nameServiceSession.
 * NS_BAD_ARGUMENT: nameServiceSession null. NS_BAD_HANDLE: no such logon. */
MAILMGR_EXPORT NSSTATUS NSBEGINSESSION(NSHANDLE mailSession, NSHANDLE* nameServiceSession);
/* Ends a name-service session. NS_BAD_HANDLE: no such session. */
MAILMGR_EXPORT NSSTATUS NSENDSESSION(NSHANDLE nameServiceSession);

/* Lists. A list opens before its first entry. It is read again from the directory each
 * time NSSETFRACPOS places it, so it shows what was changed since it was opened; between
 * placings it stays as it was read. "unused" outputs are not written. Every list call:
 * NS_BAD_HANDLE for no such list or session, NS_BAD_ARGUMENT for a null out pointer,
 * NS_FAILURE when the directory cannot be read, NS_OUT_OF_MEMORY when a block cannot be
 * allocated (the list does not move then).
 *
 * NSOPENHIERARCHY: the session's books, the public list ("Postoffice Address List",
 * private flag 0) then the user's personal book ("Personal Address Book", private flag 1).
 * NSOPENCLASSLIST: the classes of entry that can be created, "User" first, then "Group";
 * opening a class's identifier gives its template (NSGETALLFIELDS: the initial fields of a
 * new entry; the template cannot be changed, closing it with 1 succeeds).
 * NSOPENLIST: a book's entries sorted by name ignoring case; the reserved arguments are not
 * examined. NS_BAD_IDENTIFIER: containerId is not a book's record; NS_ACCESS_DENIED: a book
 * the session may not see.
 * NSOPENDL: a group's members in the order they were added. NS_BAD_IDENTIFIER: not an
 * entry's record; NS_ENTRY_NOT_FOUND: no such entry the session may see; NS_NOT_A_GROUP: the
 * entry is no group. */
MAILMGR_EXPORT NSSTATUS NSOPENHIERARCHY(NSHANDLE session, uint32_t* unused, NSHANDLE* list);
MAILMGR_EXPORT NSSTATUS NSOPENCLASSLIST(NSHANDLE session, uint32_t* unused, NSHANDLE* list);
MAILMGR_EXPORT NSSTATUS NSOPENLIST(NSHANDLE session, uint32_t reserved1, uint32_t reserved2,
                                   const void* containerId, uint32_t reserved3, uint32_t reserved4,
                                   uint32_t reserved5, uint32_t* unused, NSHANDLE* list);
MAILMGR_EXPORT NSSTATUS NSOPENDL(NSHANDLE session, uint32_t reserved1, uint32_t reserved2,
                                 const void* groupId, uint32_t reserved3, uint32_t* unused,
                                 NSHANDLE* list);
/* Reads the list again and places it numerator/denominator of the way through (rounded
 * down): 0/1 before the first entry, 1/1 after the last. NS_BAD_ARGUMENT: fraction null, a
 * denominator of 0 or a fraction above 1. */
MAILMGR_EXPORT NSSTATUS NSSETFRACPOS(NSHANDLE list, const NSFraction* fraction);
/* Moves count entries forward (backward when negative), stopping at an end; *moved (when
 * not null) receives the entries actually passed, negative backward. NS_SEEK_TO_END moves
 * to the end. NS_END_OF_LIST when the move was cut short by an end (the list is then at
 * that end); 0 when it went the whole way, reaching an end exactly included. */
MAILMGR_EXPORT NSSTATUS NSLISTSEEK(NSHANDLE list, int32_t count, int32_t* moved);
/* Reads up to wanted entries from where the list stands and passes them: *fieldBlock gets
 * a block with one entry record per entry read (see above). NS_END_OF_LIST (and a null
 * block) when the list is at its end. NS_BAD_ARGUMENT: wanted 0. */
MAILMGR_EXPORT NSSTATUS NSGETENTRIES(NSHANDLE list, uint32_t wanted, void** fieldBlock);
/* *token receives the list's place, for NSRESTORELISTPOS of the same list. */
MAILMGR_EXPORT NSSTATUS NSSAVELISTPOS(NSHANDLE list, uint32_t* token);
/* Puts the list back at a saved place. NS_BAD_ARGUMENT: a token past the list's end. */
MAILMGR_EXPORT NSSTATUS NSRESTORELISTPOS(NSHANDLE list, uint32_t token);
/* Closes the list and frees its block. */
MAILMGR_EXPORT NSSTATUS NSCLOSELIST(NSHANDLE list);

/* Entries. An open entry holds its fields as read when it was opened and the changes made
 * since; nothing reaches the directory before NSCLOSEENTRY with 1. Every entry call:
 * NS_BAD_HANDLE for no such entry or session, NS_BAD_ARGUMENT for a null out pointer,
 * NS_FAILURE when the directory cannot be read or written, NS_OUT_OF_MEMORY when a block
 * cannot be allocated. Entries of the public list and class templates can be opened either
 * way but never changed or deleted (NS_READ_ONLY). */

/* Opens an entry: readOnly 1 to read, 0 to write. Out: *entry.
 * NS_BAD_ARGUMENT: readOnly neither 0 nor 1. NS_BAD_IDENTIFIER: entryId is not an entry's
 * record (a book's, say). NS_ENTRY_NOT_FOUND: no such entry the session may see. */
MAILMGR_EXPORT NSSTATUS NSOPENENTRY(NSHANDLE session, const void* entryId, uint32_t readOnly,
                                    NSHANDLE* entry);
/* *fieldRecord receives the field record of one field, as the entry now holds it.
 * NS_BAD_FIELD: the entry has no such field (a user may lack 9, a group lacks 4). */
MAILMGR_EXPORT NSSTATUS NSGETONEFIELD(NSHANDLE entry, uint32_t fieldId, void** fieldRecord);
/* Sets one field of an entry opened for writing to size bytes of data; a text (fields 0, 4,
 * 9) must hold its terminator and is kept up to it. Fields other than those listed here
 * are kept as given. NS_READ_ONLY: opened read-only, an account entry or a template.
 * NS_BAD_FIELD: 0x3000, 0x5000, 0x5003 or a nested field, which the name service keeps
 * itself. NS_BAD_ARGUMENT: data null with a size, more than 65536 bytes, a text without
 * terminator. */
MAILMGR_EXPORT NSSTATUS NSSETONEFIELD(NSHANDLE entry, uint32_t fieldId, uint32_t size,
                                      const void* data);
/* *fieldBlock receives every field of the entry as one block (identifier 0xC000). */
MAILMGR_EXPORT NSSTATUS NSGETALLFIELDS(NSHANDLE entry, void** fieldBlock);
/* Opens a new entry of a book with the fields of templateBlock (a block as NSGETALLFIELDS
 * of a template gives it; its 0x3000 field is ignored, its 0x5003 field makes a group).
 * Out: *entry, open for writing; stored by NSCLOSEENTRY with 1.
 * NS_BAD_ARGUMENT: a malformed template block (an offset or size outside it, a text without
 * terminator). NS_BAD_IDENTIFIER / NS_ACCESS_DENIED: containerId as for NSOPENLIST.
 * NS_READ_ONLY: the public list. */
MAILMGR_EXPORT NSSTATUS NSCREATEENTRY(NSHANDLE session, const void* containerId,
                                      const void* templateBlock, NSHANDLE* entry);
/* Opens a new, empty group of a book, its name empty. Statuses as NSCREATEENTRY's. */
MAILMGR_EXPORT NSSTATUS NSCREATEDL(NSHANDLE session, const void* containerId, NSHANDLE* entry);
/* store 1: stores every change of the entry (or the new entry) in one transaction, then
 * closes it; store 0: closes it, discarding the changes. When storing fails the entry stays
 * open with its changes, so it can still be closed with 0. Blocks of the entry are freed.
 * NS_BAD_ARGUMENT: store neither 0 nor 1. NS_ENTRY_NOT_FOUND: the entry was deleted since it
 * was opened. */
MAILMGR_EXPORT NSSTATUS NSCLOSEENTRY(NSHANDLE entry, uint16_t store);
/* Deletes count entries, with their fields and every link to or from them, in one
 * transaction: all of them or none. NS_ENTRY_NOT_FOUND: one of them does not exist (or lies
 * in a book the session may not see). NS_READ_ONLY: an entry of the public list.
 * NS_BAD_IDENTIFIER: a record that is not an entry's. NS_BAD_ARGUMENT: entryIds null with a
 * count. */
MAILMGR_EXPORT NSSTATUS NSDELETEENTRY(NSHANDLE session, uint32_t count, const void* const* entryIds);
/* Removes, then adds member links of a group, in one transaction: *removeCount records at
 * removeIds, *addCount at addIds (a null count pointer counts 0). A link joins two entries
 * of the same book; adding a link that exists, or removing one that does not, changes
 * nothing. Nothing changes unless every record is good.
 * NS_NOT_A_GROUP: groupId names no group. NS_READ_ONLY: a group of the public list.
 * NS_ENTRY_NOT_FOUND, NS_BAD_IDENTIFIER: as for
 * NSOPENENTRY, for the group or a member. NS_BAD_LINK: a member of another book, a class
 * template, or the group itself. NS_BAD_ARGUMENT: an array null with a count. */
MAILMGR_EXPORT NSSTATUS NSUPDATEENTRYLINKS(NSHANDLE session, const void* groupId,
                                           uint32_t* removeCount, const void* const* removeIds,
                                           uint32_t* addCount, const void* const* addIds);

#ifdef __cplusplus
}
#endif

#endif
