#pragma once
#include "service/Db.h"

namespace svc {

// Brings the schema up to the newest version, one transaction per step; returns the version reached.
// Steps are only ever appended: a deployed database moves forward from whatever it has.
int migrate(Db& db);
int migrate(Db& db, int upTo); // only as far as `upTo` (tests of a step over older data)
int schemaVersion(Db& db);
int latestSchemaVersion();

} // namespace svc
