#include "delivery.h"

#include "accounts.h"

#include <string_view>

namespace postoffice {

namespace {

// The Maildirs of the post office lie in this folder of it, one per login.
constexpr std::string_view mailFolder = "mail";

// A file name that a delivery gives: one plain name, never a path or a dot name.
bool isDeliveryName(std::string_view name) {
    return !name.empty() && name.size() <= 255 && name.front() != '.' && name.find('/') == std::string_view::npos;
}

// The Maildir a record names relative to the post office; empty when it names none.
std::filesystem::path recordedMaildir(const std::filesystem::path& folder, const std::string& relative) {
    std::filesystem::path path(relative);
    auto part = path.begin();
    if (part == path.end() || *part != mailFolder) return {};
    if (++part == path.end() || !isValidLogin(part->string())) return {};
    if (++part != path.end()) return {};
    return folder / path;
}

}  // namespace

void createDeliverySchema(Database& database) {
    database.execute(
        "CREATE TABLE IF NOT EXISTS deliveries ("
        " batch TEXT NOT NULL, maildir TEXT NOT NULL, name TEXT NOT NULL)");
}

std::vector<std::string> commitTogether(Database& database, const std::filesystem::path& folder,
                                        std::vector<PendingDelivery>& deliveries) {
    std::vector<std::string> ids;
    if (deliveries.size() == 1) {
        ids.push_back(deliveries.front().commit());
        return ids;
    }
    for (PendingDelivery& delivery : deliveries) delivery.sync();
    const std::string batch = deliveries.front().name();
    {
        Transaction transaction(database);
        createDeliverySchema(database);
        Statement record = database.prepare("INSERT INTO deliveries (batch, maildir, name) VALUES (?1, ?2, ?3)");
        for (const PendingDelivery& delivery : deliveries) {
            record.bind(1, batch).bind(2, delivery.maildir().lexically_relative(folder).string()).bind(3, delivery.name());
            record.run();
            record.reset();
        }
        transaction.commit();
    }
    for (PendingDelivery& delivery : deliveries) delivery.markRecorded();
    for (PendingDelivery& delivery : deliveries) ids.push_back(delivery.publish());
    Transaction transaction(database);
    database.prepare("DELETE FROM deliveries WHERE batch = ?1").bind(1, batch).run();
    transaction.commit();
    return ids;
}

void completeRecordedDeliveries(Database& database, const std::filesystem::path& folder) {
    Statement known = database.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'deliveries'");
    if (!known.step()) return;  // a post office that never recorded one
    if (!database.prepare("SELECT 1 FROM deliveries LIMIT 1").step()) return;
    // In a write transaction, so that no delivery recorded meanwhile is dropped unfinished.
    Transaction transaction(database);
    Statement rows = database.prepare("SELECT maildir, name FROM deliveries");
    while (rows.step()) {
        std::filesystem::path maildir = recordedMaildir(folder, rows.text(0));
        std::string name = rows.text(1);
        if (!maildir.empty() && isDeliveryName(name)) moveIntoNew(maildir, name);
    }
    database.execute("DELETE FROM deliveries");
    transaction.commit();
}

}  // namespace postoffice
