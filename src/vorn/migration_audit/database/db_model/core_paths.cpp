// The stand-in only names the row class of the core_paths module.
#include "vorn/migration_audit/database/db_model/core_paths.hpp"
