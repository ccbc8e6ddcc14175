#pragma once
#include "vorn/migration_audit/database/db_model/root_store_schema.hpp"

namespace vorn::core_offers {

class CoreOffers;
using BaseModel = root_store_schema::DeclarativeBase<CoreOffers>;

// A row of the "provides" table of a repository primary database. The file's table has
// no key; every column is declared part of the key, so identical rows read as one.
class CoreOffers : public BaseModel {
    VORN_ROW_CLASS(CoreOffers)
    VORN_INTEGER_COLUMN(0, pkgKey)
    VORN_TEXT_COLUMN(1, name)
    VORN_TEXT_COLUMN(2, flags)
    VORN_TEXT_COLUMN(3, epoch)
    VORN_TEXT_COLUMN(4, version)
    VORN_TEXT_COLUMN(5, release)
};

}  // namespace vorn::core_offers
