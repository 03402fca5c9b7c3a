#pragma once

#include <functional>
#include <string>
#include <utility>

namespace tarvelo::ui {

// What the update check tells: whether the service knows a newer version, the latest version it names (empty
// when it could not be asked), its release notes, and the program version it compared with.
struct UpdateInfo {
    bool newer = false;
    std::string latest;
    std::string notes;
    std::string current;
};

// The online service's calls the settings page offers buttons for: the whole-database backup to the service,
// its restore, and the update check. Each is set once at start-up by the part of the program that talks to
// the service; one that is not set is not part of this build, and its button says so. None of them throws;
// they run on a background worker.
struct OnlineServices {
    std::function<std::pair<bool, std::string>()> cloud_backup;
    std::function<std::pair<bool, std::string>()> cloud_restore;
    std::function<UpdateInfo()> check_update;
};
OnlineServices& online_services();

}  // namespace tarvelo::ui
