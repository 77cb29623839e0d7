#pragma once
#include "service/Db.h"

namespace svc {

// Brings the schema up to the newest version, one transaction per step; returns the version reached.
// Steps are only ever appended: a deployed database moves forward from whatever it has.
int migrate(Db& db);
int schemaVersion(Db& db);
int latestSchemaVersion();

} // namespace svc
