#pragma once
#include "vorn/migration_audit/database/db_model/root_store_schema.hpp"

namespace vorn::pathindex_pathentry {

class PathindexPathentry;
using BaseModel = root_store_schema::DeclarativeBase<PathindexPathentry>;

// A row of the "filelist" table of a repository filelists database: one directory of a
// package, its entry names joined by "/" and one type letter per name.
class PathindexPathentry : public BaseModel {
    VORN_ROW_CLASS(PathindexPathentry)
    VORN_INTEGER_COLUMN(0, pkgKey)
    VORN_TEXT_COLUMN(1, dirname)
    VORN_TEXT_COLUMN(2, filenames)
    VORN_TEXT_COLUMN(3, filetypes)
};

}  // namespace vorn::pathindex_pathentry
