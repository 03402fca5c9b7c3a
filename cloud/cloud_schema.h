#pragma once

#include "pg_conn.h"

namespace tarvelo::cloud {

// The version of the tables below; init-db brings an older database up to it.
inline constexpr int CLOUD_SCHEMA_VERSION = 1;

// Creates the service's tables, or brings them up to date, in one transaction. Several processes may run it at
// once: they take turns.
void init_cloud_db(PgConn& db);

}  // namespace tarvelo::cloud
