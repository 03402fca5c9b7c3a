/*
 * Holds the one shared set of online-service calls, created on first use.
 */
#include "settings/online_services.h"

namespace tarvelo::ui {

OnlineServices& online_services() {
    static OnlineServices services;
    return services;
}

}  // namespace tarvelo::ui
