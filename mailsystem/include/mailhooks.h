/* Test hooks of the mail-system stand-ins: a journal of the calls they received and a
 * fault table, shared by Simple MAPI, the mail manager and the kernel heap of one process.
 * No part of the client interface. Passwords are never journaled. */
#ifndef OSTRELLE_MAILHOOKS_H
#define OSTRELLE_MAILHOOKS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define MAILHOOKS_EXPORT __attribute__((visibility("default")))
#else
#define MAILHOOKS_EXPORT
#endif

#define MAILHOOK_CALL_NAME 32
#define MAILHOOK_ARGS 8
#define MAILHOOK_TEXT 128

/* One journaled call: its name (as exported, such as "MAPIFindNext" or "NSOPENLIST"), the
 * arguments that matter as numbers (flags, handles, counts), and one text argument that
 * matters (a seed, an identifier, a login), cut to MAILHOOK_TEXT - 1 characters. */
typedef struct MailHookCall {
    char call[MAILHOOK_CALL_NAME];
    uint64_t args[MAILHOOK_ARGS];
    uint32_t argCount;
    char text[MAILHOOK_TEXT];
} MailHookCall;

/* Empties the journal and the fault table, stops journaling, and cancels a heap failure. */
MAILHOOKS_EXPORT void MailHookReset(void);
/* Empties the journal and starts journaling (off until then, so long runs grow nothing). */
MAILHOOKS_EXPORT void MailHookStartJournal(void);
MAILHOOKS_EXPORT size_t MailHookJournalSize(void);
/* Copies entry index into *out; 0 when there is no such entry. */
MAILHOOKS_EXPORT int MailHookJournalAt(size_t index, MailHookCall* out);
/* Number of journaled calls named call. */
MAILHOOKS_EXPORT size_t MailHookJournalCount(const char* call);

/* The next times calls of call return result without acting. */
MAILHOOKS_EXPORT void MailHookFail(const char* call, uint32_t times, uint32_t result);
/* The n-th next heap allocation or reallocation fails (1: the next one); 0 cancels. */
MAILHOOKS_EXPORT void MailHookFailAllocation(uint32_t n);

/* For the stand-ins: journals a call and tells whether it must fail. Returns 1 and sets
 * *result when a fault is due, else 0. text may be null. */
MAILHOOKS_EXPORT int MailHookEnter(const char* call, const char* text, uint32_t argCount,
                                   const uint64_t* args, uint32_t* result);
/* For the heap: 1 when the current allocation must fail. */
MAILHOOKS_EXPORT int MailHookAllocationFails(void);

#ifdef __cplusplus
}

#include <initializer_list>
#include <optional>

namespace mailhooks {
/* Journals a call of a stand-in; a value when the fault table says it must fail. */
inline std::optional<uint32_t> enter(const char* call, std::initializer_list<uint64_t> args,
                                     const char* text = nullptr) {
    uint64_t values[MAILHOOK_ARGS] = {};
    uint32_t count = 0;
    for (uint64_t value : args) {
        if (count == MAILHOOK_ARGS) break;
        values[count++] = value;
    }
    uint32_t result = 0;
    if (MailHookEnter(call, text, count, values, &result)) return result;
    return std::nullopt;
}
}  // namespace mailhooks
#endif

#endif
