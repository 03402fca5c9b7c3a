#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tarvelo {

namespace fs = std::filesystem;

enum class Platform { Linux, Windows, MacOS };

// What the data-folder rules look at; filled from the running system by current_data_dir_rules().
struct DataDirRules {
    Platform platform = Platform::Linux;
    bool packaged_app = false;  // the packaged macOS application
    fs::path app_dir;
    fs::path home;
    std::string local_app_data;  // LOCALAPPDATA, empty when unset
};

DataDirRules current_data_dir_rules();
// Applies the rules, creating the per-user folder when it is chosen.
fs::path choose_data_dir(const DataDirRules& rules);
// True when a file can be written in the folder; the probe file is removed again.
bool folder_is_writable(const fs::path& folder);

// A name every system accepts for a file inside one folder: control characters and / \ : * ? " < > |
// become "-", so a name from the database or a peer can never lead out of that folder.
std::string safe_file_name(std::string name);

fs::path app_dir();   // the folder of the running executable
fs::path data_dir();  // chosen anew at each call
fs::path home_dir();

// The database file in force. Fixed on first use from TARVELO_DB, else business_manager.db in the data folder.
fs::path DB_PATH();
// Switches to demo_shop.db in the data folder, or back to the rule above; returns the path now in force.
fs::path set_demo_db(bool on);
bool in_demo();       // the current file is demo_shop.db
bool till_in_demo();  // in_demo() or TARVELO_DEMO=1: such a till always acts standalone

// The desktop's own default: when TARVELO_DB is unset or empty, point it at the per-user pharmacy.db
// (creating its folder). Returns the path TARVELO_DB names afterwards.
fs::path settle_desktop_db_path();
fs::path desktop_db_path_for(const DataDirRules& rules);

// Creates an empty file that only its owner may read and write, when none exists at that path, so that SQLite
// opens it as it stands: the shop's data and password hashes are no business of other accounts on the machine.
// True when the file was created.
bool create_owner_only_file(const fs::path& file);

// For tests: pretend the executable lives elsewhere, and forget the fixed database path.
void set_app_dir_for_tests(std::optional<fs::path> dir);
void reset_db_path();

}  // namespace tarvelo
