// Journal and fault table of the stand-ins. Single-threaded like the callers, but a mutex
// keeps a test that delivers from threads honest.
#include "mailhooks.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Fault {
    uint32_t times = 0;
    uint32_t result = 0;
};

struct Hooks {
    std::mutex lock;
    bool journaling = false;
    std::vector<MailHookCall> journal;
    std::map<std::string, Fault> faults;
    // Apart from the mutex: every heap call asks, and almost always no failure is due.
    std::atomic<uint32_t> allocationsUntilFailure = 0;
    // Whether a call has anything to do here (a journal kept or a fault set), so that the
    // calls of a process no test watches pass without taking the mutex. Changed under it.
    std::atomic<bool> armed = false;

    void rearm() { armed.store(journaling || !faults.empty(), std::memory_order_release); }
};

Hooks& hooks() {
    static Hooks instance;
    return instance;
}

void copyCut(char* destination, size_t size, const char* source) {
    if (source == nullptr) return;
    std::strncpy(destination, source, size - 1);
    destination[size - 1] = '\0';
}

}  // namespace

extern "C" {

void MailHookReset(void) {
    Hooks& h = hooks();
    std::lock_guard guard(h.lock);
    h.journaling = false;
    h.journal.clear();
    h.faults.clear();
    h.allocationsUntilFailure = 0;
    h.rearm();
}

void MailHookStartJournal(void) {
    Hooks& h = hooks();
    std::lock_guard guard(h.lock);
    h.journal.clear();
    h.journaling = true;
    h.rearm();
}

size_t MailHookJournalSize(void) {
    Hooks& h = hooks();
    std::lock_guard guard(h.lock);
    return h.journal.size();
}

int MailHookJournalAt(size_t index, MailHookCall* out) {
    Hooks& h = hooks();
    std::lock_guard guard(h.lock);
    if (out == nullptr || index >= h.journal.size()) return 0;
    *out = h.journal[index];
    return 1;
}

size_t MailHookJournalCount(const char* call) {
    Hooks& h = hooks();
    std::lock_guard guard(h.lock);
    size_t count = 0;
    for (const MailHookCall& entry : h.journal)
        if (call != nullptr && std::strcmp(entry.call, call) == 0) ++count;
    return count;
}

void MailHookFail(const char* call, uint32_t times, uint32_t result) {
    if (call == nullptr) return;
    Hooks& h = hooks();
    std::lock_guard guard(h.lock);
    if (times == 0)
        h.faults.erase(call);
    else
        h.faults[call] = Fault{times, result};
    h.rearm();
}

void MailHookFailAllocation(uint32_t n) {
    Hooks& h = hooks();
    std::lock_guard guard(h.lock);
    h.allocationsUntilFailure = n;
}

int MailHookEnter(const char* call, const char* text, uint32_t argCount, const uint64_t* args,
                  uint32_t* result) {
    if (call == nullptr) return 0;
    Hooks& h = hooks();
    if (!h.armed.load(std::memory_order_acquire)) return 0;
    std::lock_guard guard(h.lock);
    if (h.journaling) {
        MailHookCall entry{};
        copyCut(entry.call, sizeof entry.call, call);
        copyCut(entry.text, sizeof entry.text, text);
        entry.argCount = argCount < MAILHOOK_ARGS ? argCount : MAILHOOK_ARGS;
        for (uint32_t i = 0; i < entry.argCount && args != nullptr; ++i) entry.args[i] = args[i];
        try {
            h.journal.push_back(entry);
        } catch (...) {
            // A journal that cannot grow loses the entry, never the call.
        }
    }
    auto fault = h.faults.find(call);
    if (fault == h.faults.end()) return 0;
    if (result != nullptr) *result = fault->second.result;
    if (--fault->second.times == 0) {
        h.faults.erase(fault);
        h.rearm();
    }
    return 1;
}

int MailHookAllocationFails(void) {
    std::atomic<uint32_t>& left = hooks().allocationsUntilFailure;
    uint32_t due = left.load(std::memory_order_relaxed);
    while (due != 0)
        if (left.compare_exchange_weak(due, due - 1, std::memory_order_relaxed)) return due == 1 ? 1 : 0;
    return 0;
}

}  // extern "C"
