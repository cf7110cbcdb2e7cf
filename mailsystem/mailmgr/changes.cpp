// Removing entries and editing the member links of groups.
#include "boundary.h"
#include "registry.h"

using namespace mailmgr;

namespace {

// Resolves identifier records a caller names into entries the session may see.
NSSTATUS targetsOf(Workspace& workspace, uint32_t count, const void* const* ids,
                   std::vector<EntryTarget>& targets) {
    // A null array is accepted only when the count is zero, which gives an empty list and success.
    if (count != 0 && ids == nullptr) return NS_BAD_ARGUMENT;
    for (uint32_t i = 0; i < count; ++i) {
        EntryTarget target;
        // The first identifier that cannot be resolved ends the walk with its status and leaves
        // the list partly filled, so callers return on failure without using it.
        if (NSSTATUS status = findEntry(workspace, ids[i], target); status != NS_SUCCESS) return status;
        targets.push_back(std::move(target));
    }
    return NS_SUCCESS;
}

// Keeps the order of the targets and any repeats among them.
std::vector<postoffice::EntryRef> refsOf(const std::vector<EntryTarget>& targets) {
    std::vector<postoffice::EntryRef> refs;
    for (const EntryTarget& target : targets) refs.push_back(target.entry.ref);
    return refs;
}

NSSTATUS resultOf(postoffice::LinkOutcome outcome) {
    switch (outcome) {
        case postoffice::LinkOutcome::done:
            return NS_SUCCESS;
        case postoffice::LinkOutcome::noSuchEntry:
            return NS_ENTRY_NOT_FOUND;
        case postoffice::LinkOutcome::notAGroup:
            return NS_NOT_A_GROUP;
        case postoffice::LinkOutcome::otherBook:
            return NS_BAD_LINK;
    }
    // Each case above returns, so only an outcome not listed there ends here.
    return NS_FAILURE;
}

}  // namespace

extern "C" {

// Removes every entry named, or none: a missing one gives NS_ENTRY_NOT_FOUND.
NSSTATUS NSDELETEENTRY(NSHANDLE session, uint32_t count, const void* const* entryIds) {
    return guarded("NSDELETEENTRY", {session, count}, [&] {
        NameServiceSession* open = registry().sessions.find(session);
        if (open == nullptr) return NS_BAD_HANDLE;
        // Every identifier is resolved before anything is removed, which is what makes the call
        // all or none.
        std::vector<EntryTarget> targets;
        if (NSSTATUS status = targetsOf(*open->workspace, count, entryIds, targets); status != NS_SUCCESS)
            return status;
        std::vector<int64_t> stored;
        // The whole list is checked before the single remove call. With three entries of which the
        // third is in a book the session may not write, the loop returns NS_READ_ONLY and the
        // first two stay.
        for (const EntryTarget& target : targets) {
            if (target.kind != EntryTarget::Kind::stored || !sessionMayWrite(*open->workspace, target.entry.book))
                return NS_READ_ONLY;
            stored.push_back(target.entry.ref.id);
        }
        return open->workspace->directory.remove(stored) ? NS_SUCCESS : NS_ENTRY_NOT_FOUND;
    });
}

NSSTATUS NSUPDATEENTRYLINKS(NSHANDLE session, const void* groupId, uint32_t* removeCount,
                            const void* const* removeIds, uint32_t* addCount, const void* const* addIds) {
    // The counts are read before the guard so that they can be journaled with the call. A null
    // count pointer means zero, and the matching array may then be null too.
    const uint32_t removing = removeCount ? *removeCount : 0;
    const uint32_t adding = addCount ? *addCount : 0;
    return guarded("NSUPDATEENTRYLINKS", {session, removing, adding}, [&] {
        NameServiceSession* open = registry().sessions.find(session);
        if (open == nullptr) return NS_BAD_HANDLE;
        Workspace& workspace = *open->workspace;
        EntryTarget group;
        if (NSSTATUS status = findEntry(workspace, groupId, group); status != NS_SUCCESS) return status;
        // The kind is tested before isGroup, so a class target is refused even when it describes
        // groups.
        if (group.kind != EntryTarget::Kind::stored || !group.entry.isGroup) return NS_NOT_A_GROUP;
        if (!sessionMayWrite(workspace, group.entry.book)) return NS_READ_ONLY;
        std::vector<EntryTarget> removed;
        std::vector<EntryTarget> added;
        // Both lists are resolved before the update, so a bad identifier in either one leaves the
        // links as they were.
        if (NSSTATUS status = targetsOf(workspace, removing, removeIds, removed); status != NS_SUCCESS)
            return status;
        if (NSSTATUS status = targetsOf(workspace, adding, addIds, added); status != NS_SUCCESS) return status;
        // A class is a template, not a member, and is refused in the removals as well as the
        // additions.
        for (const auto* members : {&removed, &added})
            for (const EntryTarget& member : *members)
                if (member.kind == EntryTarget::Kind::entryClass) return NS_BAD_LINK;
        return resultOf(workspace.directory.updateLinks(group.entry.ref.id, refsOf(removed), refsOf(added)));
    });
}

}  // extern "C"
