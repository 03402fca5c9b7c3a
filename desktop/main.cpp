#include <QApplication>

#include "app/app.h"
#include "app/main_till_wait.h"
#include "app/relaunch.h"
#include "app/safe_application.h"
#include "app/seams.h"
#include "app/single_instance.h"
#include "connectivity/cloud_sync.h"
#include "connectivity/efris.h"
#include "connectivity/lan.h"
#include "connectivity/net_config.h"
#include "connectivity/online.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "foundation/value.h"
#include "maintenance/demo.h"
#include "printing/printers.h"
#include "printing/serial_port.h"
#include "settings/online_services.h"

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    // System DPI awareness; the older call when the newer one is refused. Failures are harmless.
    if (HMODULE shcore = LoadLibraryA("Shcore.dll")) {
        using Fn = HRESULT(WINAPI*)(int);
        auto fn = reinterpret_cast<Fn>(GetProcAddress(shcore, "SetProcessDpiAwareness"));
        if (!fn || fn(1) != S_OK)
            SetProcessDPIAware();
    } else {
        SetProcessDPIAware();
    }
#endif
    tarvelo::ui::settle_demo_db_path();
    tarvelo::settle_desktop_db_path();
    tarvelo::use_network_config();
    tarvelo::install_efris_queue();
    tarvelo::ui::keep_for_relaunch("QT_SCALE_FACTOR");
    // The display scale multiplies the toolkit's own scaling, which is fixed before the toolkit starts.
    try {
        if (std::filesystem::exists(tarvelo::DB_PATH())) {
            auto scale = tarvelo::parse_number(tarvelo::get_setting("ui_scale", "1.0"));
            if (scale && *scale > 0.25 && *scale < 4 && *scale != 1.0)
                qputenv("QT_SCALE_FACTOR", QByteArray::number(*scale));
        }
    } catch (...) {
    }
    tarvelo::ui::SafeApplication qt(argc, argv);
    if (tarvelo::is_client())
        tarvelo::ui::install_main_till_wait();
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    tarvelo::ui::App::set_command_line(args);
    auto& hooks = tarvelo::ui::App::startup_hooks();
    hooks.ping_main_till = [] {
        const tarvelo::NetConfig cfg = tarvelo::net_config();
        // Short: the window is not up yet, and a main till that is down should not hold the start for long.
        const auto [ok, words] = tarvelo::ping_server(cfg.host, std::to_string(cfg.port), cfg.token, 3);
        tarvelo::ui::startup_ping_words() = QString::fromStdString(words);
        return ok;
    };
    hooks.start_lan_server = [] { tarvelo::start_server(); };
    hooks.start_dashboard_pusher = [] { tarvelo::start_online_sync(); };
    // Replayed changes from the shop's other tills redraw the page shown.
    tarvelo::ui::App::cloud_change_counter() = [] { return static_cast<std::int64_t>(tarvelo::cloud_dirty()); };
    auto& online = tarvelo::ui::online_services();
    online.cloud_backup = [] { return tarvelo::cloud_backup(); };
    online.cloud_restore = [] { return tarvelo::cloud_restore(); };
    online.check_update = [] {
        const auto [newer, latest, notes] = tarvelo::check_update();
        return tarvelo::ui::UpdateInfo{newer, latest, notes, std::string(tarvelo::APP_VERSION)};
    };
    tarvelo::ui::install_qt_serial_port();
    hooks.start_printer_keepalive = [] { tarvelo::_start_printer_keepalive(); };
    hooks.seed_demo_shop = [] { tarvelo::seed_demo_shop(); };
    // One running copy per database file: a second start brings the first to the front and ends.
    tarvelo::ui::SingleInstance instance(QString::fromStdU16String(tarvelo::DB_PATH().u16string()));
    if (!instance.claim()) {
        tarvelo::ui::seams().info(nullptr,
                                  "Tarvelo is already open for this business on this computer - its window has been "
                                  "brought to the front.");
        return 0;
    }
    tarvelo::ui::App app;
    QObject::connect(&instance, &tarvelo::ui::SingleInstance::raise_requested, &app, [&app] {
        app.setWindowState((app.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        app.show();
        app.raise();
        app.activateWindow();
    });
    app.show();
    return qt.exec();
}
