// The tables of everything the mail manager has handed out in this process.
#pragma once

#include "handles.h"
#include "open_entry.h"
#include "open_list.h"
#include "workspace.h"

#include <memory>

namespace mailmgr {

struct MailSession {
    std::shared_ptr<Workspace> workspace;
};

struct NameServiceSession {
    std::shared_ptr<Workspace> workspace;
};

struct Registry {
    HandleTable<MailSession> mailSessions;
    HandleTable<NameServiceSession> sessions;
    HandleTable<OpenList> lists;
    HandleTable<OpenEntry> entries;
};

Registry& registry();

}  // namespace mailmgr
