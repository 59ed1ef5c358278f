// The grant table of this build. The build refuses to configure while
// config/capabilities/ holds definitions, so an empty table here cannot hide one.
#include "core_health.h"

namespace saklavar {

shell::GrantTable make_grant_table() { return shell::GrantTable{}; }

} // namespace saklavar
