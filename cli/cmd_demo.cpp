#include <ostream>
#include <string>

#include "cli.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/schema.h"
#include "foundation/settings.h"
#include "foundation/trades.h"
#include "maintenance/demo.h"
#include "maintenance/first_run.h"

namespace tarvelo::cli {

int cmd_demo(const std::vector<std::string>& args, Io& io) {
    if (!args.empty())
        return fail(io, "demo takes no arguments");
    // A client till has no data of its own: the sample would land in the main till's records.
    if (is_client())
        return fail(io,
                    "This till is a network client; its data is on the Main till. Prepare the demo on a "
                    "single till.");
    init_db();
    if (has_shop_data())
        return fail(io, DEMO_HAS_DATA_ERROR);
    // The desktop writes its edition's trade at every start, so the sample must match what it will show.
    set_setting("business_type", std::string(EDITION_BUSINESS_TYPE));
    seed_demo_shop("admin");
    io.out << (is_pharmacy() ? "Sample pharmacy loaded into " : "Sample shop loaded into ") << DB_PATH().string()
           << "\n";
    return 0;
}

}  // namespace tarvelo::cli
