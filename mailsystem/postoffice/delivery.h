// Delivery of one message to several mailboxes of the post office: all of them or none,
// also across a crash. Every copy is first written and synced in its mailbox's tmp/
// (PendingDelivery); then the intent to move them all into new/ is committed to
// postoffice.db; then they are moved and the record is removed. A failure before the record
// removes every copy; a process that dies after it leaves the record behind, and the next
// process that opens the post office finishes the moves.
#pragma once

#include "database.h"
#include "mailbox.h"

#include <filesystem>
#include <string>
#include <vector>

namespace postoffice {

// Creates the table of recorded deliveries.
void createDeliverySchema(Database& database);

// Moves every one of deliveries (written, not yet synced) into its mailbox's new/, or none;
// their Maildirs lie in the post office at folder. Returns their identifiers.
std::vector<std::string> commitTogether(Database& database, const std::filesystem::path& folder,
                                        std::vector<PendingDelivery>& deliveries);

// Finishes the deliveries that a process recorded and did not finish. A record that names
// no Maildir of the post office is dropped without acting on it.
void completeRecordedDeliveries(Database& database, const std::filesystem::path& folder);

}  // namespace postoffice
