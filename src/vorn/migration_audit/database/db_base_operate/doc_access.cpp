/*
 * Opens the file through a DocStoreLink, reads it whole, parses it, and then returns either the
 * parsed document or one top-level member of it.
 */
#include "vorn/migration_audit/database/db_base_operate/doc_access.hpp"

#include "vorn/migration_audit/database/db_connetors/doc_store_link.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/migration_audit/tool/utils/json_errors.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::doc_access {

runtime::Json DocAccess::read_value_by_key(const std::optional<std::string>& key) const {
    doc_store_link::DocStoreLink link(db_path, "r");
    runtime::Json document;
    {
        // The block scopes only the raw text, so it is freed before the key lookup; the link
        // itself stays open until the function returns.
        const std::string text = link.enter().read_all();
        try {
            document = runtime::loads(text);
        } catch (const nlohmann::json::parse_error& e) {
            // A knowledge base holds many JSON files: the parser's account alone names none.
            utils::raise_json_error(db_path, e);
        }
    }
    // An empty key counts as no key, so "" can never select a member named "".
    if (!key || key->empty()) return document;
    if (!document.is_object()) throw runtime::TypeError("JSON document is not an object");
    auto it = document.find(*key);
    if (it == document.end()) throw runtime::KeyError(*key);
    // Moving out of the local document avoids copying the member; the rest is discarded on return.
    return std::move(*it);
}

}  // namespace vorn::doc_access
