#include "vorn/migration_audit/database/db_base_operate/doc_access.hpp"

#include "vorn/migration_audit/database/db_connetors/doc_store_link.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::doc_access {

runtime::Json DocAccess::read_value_by_key(const std::optional<std::string>& key) const {
    doc_store_link::DocStoreLink link(db_path, "r");
    auto document = runtime::loads(link.enter().read_all(), db_path);
    if (!key || key->empty()) return document;
    if (!document.is_object()) throw runtime::TypeError("JSON document is not an object");
    auto it = document.find(*key);
    if (it == document.end()) throw runtime::KeyError(*key);
    return std::move(*it);
}

}  // namespace vorn::doc_access
