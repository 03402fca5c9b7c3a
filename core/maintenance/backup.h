#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelo {

// The whole business is one database file, so a consistent copy of it is a complete backup.
// Every copy is taken through SQLite (never by copying a file that may be mid-write), written under a
// temporary name and renamed once complete, so a copy on disk is never half-written.

inline constexpr int AUTO_BACKUPS_KEPT = 7;
inline constexpr std::string_view AUTO_BACKUP_PREFIX = "tarvelo_auto_";

// Tables an erase empties, in order; the catalogue tables only when the catalogue is not kept.
inline constexpr std::array<std::string_view, 19> ERASE_ACTIVITY_TABLES = {
    "sales",      "sale_items",   "stock_adjustments", "product_batches", "cash_ups",    "audit_log", "open_tabs",
    "invoices",   "expenses",     "payroll",           "customers",       "employees",   "rooms",     "float_accounts",
    "float_txns", "float_checks", "fixed_assets",      "liabilities",     "capital_txns"};
inline constexpr std::array<std::string_view, 2> ERASE_CATALOGUE_TABLES = {"products", "suppliers"};

// Tables every shop's file has held since the first version; a file without them is no shop's data.
inline constexpr std::array<std::string_view, 5> SHOP_TABLES = {"settings", "users", "products", "sales", "sale_items"};

// A client till has no data of its own: its leftover local file is not the shop's, so copies, restores and
// erases are made on the main till.
inline constexpr std::string_view CLIENT_BACKUP_REFUSAL =
    "This till is a network client: the shop's data is kept on the Main till. Make the backup on the Main till.";
inline constexpr std::string_view CLIENT_RESTORE_REFUSAL =
    "This till is a network client: the shop's data is kept on the Main till. Restore the backup on the Main "
    "till.";
inline constexpr std::string_view CLIENT_ERASE_REFUSAL =
    "This till is a network client: the shop's data is kept on the Main till. Erase the data on the Main till.";

// The "autobackups" folder in the data folder.
std::filesystem::path autobackup_dir();
// "tarvelo_backup_YYYYMMDD_HHMM.db" at the current local time.
std::string manual_backup_name();

// Copies the database to dest_path and records today in last_manual_backup. Throws UserError when the
// copy fails (the destination is then left as it was), and on a network client (CLIENT_BACKUP_REFUSAL).
std::filesystem::path backup_to(const std::filesystem::path& dest_path);

// A consistent copy of the database at dest_path, owner-only, without recording a backup day (the copy sent to
// the cloud). Throws UserError when the copy fails.
void copy_database_to(const std::filesystem::path& dest_path);

// The daily copy made at sign-in: at most one per day, the newest `keep` kept. None when no copy was made
// (demo or client till, already done today, or the copy failed); only a copy made records the day.
std::optional<std::filesystem::path> auto_backup(std::optional<std::filesystem::path> dest_dir = std::nullopt,
                                                 int keep = AUTO_BACKUPS_KEPT);

// Whole days since the later of the automatic and manual backup days; 999 when there never was one.
int days_since_backup();

// The file is a whole shop's database: the SQLite header, every page sound (integrity check) and the
// SHOP_TABLES present. Never throws.
bool is_valid_backup(const std::filesystem::path& path);

// Replaces the live data with the backup's, after a safety copy "before-restore-<time>.db" in the data
// folder, then brings the tables up to date. False, with nothing changed, when the file is not a valid
// backup. Throws UserError when the safety copy fails (nothing changed) or the restore fails (the replaced
// data is put back); every such message names the safety copy. A reader sees the old data or the restored
// data, never a mix. Refused on a network client (CLIENT_RESTORE_REFUSAL).
bool restore_from(const std::filesystem::path& src_path, std::filesystem::path* safety_copy = nullptr);

// Saves a safety copy "before-erase-<time>.db", then empties the activity tables (and the catalogue unless
// kept), restarting their ids at 1. Works on the local file only: nothing is forwarded or replicated.
// Returns the safety copy's path; when that copy fails nothing is erased. Refused on a network client.
std::filesystem::path erase_data(bool keep_catalogue = true, std::string_view username = "");

// Removes what a copy cut short (the program closed or the machine lost power) left behind in the data and
// "autobackups" folders: hidden ".….partial" files and their journals. A copy still being written is left
// alone. Run at start-up.
void clean_interrupted_backups();

}  // namespace tarvelo
