/*
 * Reads PCI devices out of stored `lspci -nvvv` lines and checks them and the server model against
 * compatibility data. get_pci_devices cuts the listing into blank-line blocks, keeps the PCI
 * Express endpoints, turns each into a record of vendor, device and subsystem ids and drops
 * repeated id sets. filter_cards then removes the listed integrated controllers by matching the
 * four ids joined with spaces. is_server_compatible checks a product name against the listed
 * models.
 */
#include "vorn/migration_audit/tool/fetch_machine_facts.hpp"

#include <algorithm>
#include <unordered_set>

#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/regex.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::fetch_machine_facts {

namespace {

constexpr const char* kIdMembers[] = {"vendorID", "deviceID", "svID", "ssID"};

// Management controllers that server boards carry on their own PCI Express links (the
// BMC's virtual network adapter and its management chip with VGA): they are part of the
// server, not cards a customer fitted, so the card table leaves them out. Each is listed
// bare and with the subsystem ids the controller reports for itself.
const std::vector<std::string>& hided_cards() {
    static const std::vector<std::string> cards = {
        "19e5 1710",
        "19e5 1710 19e5 1710",
        "19e5 1711",
        "19e5 1711 19e5 1711",
    };
    return cards;
}

// "8086:1521" -> {"8086", "1521"}; anything else is a listing we cannot read.
std::pair<std::string, std::string> split_id_pair(const std::string& text) {
    const auto parts = runtime::split(text, ":");
    // Too few and too many parts both raise, for example "abcd" or "a:b:c".
    if (parts.size() != 2) {
        throw runtime::ValueError("not enough values to unpack: expected 2 ids in '" + text + "'");
    }
    return {parts[0], parts[1]};
}

bool is_endpoint(const std::string& block_text) {
    // The second test is needed because "Root Complex Integrated Endpoint" also contains
    // "Endpoint"; such functions are dropped, while ordinary endpoints are kept.
    return block_text.find("Endpoint") != std::string::npos &&
           block_text.find("Root Complex Integrated Endpoint") == std::string::npos;
}

DeviceRecord device_from_block(const Block& block, const std::string& block_text) {
    static const runtime::Regex subsystem_pattern(R"(Subsystem:\s+(\S+))");
    const auto fields = runtime::split(block.front());
    if (fields.size() < 3)
        throw runtime::ValueError("PCI function line without ids: '" + block.front() + "'");
    // The third field of the first line holds the ids: in "01:00.0 0200: 8086:1521 (rev 01)" it is
    // "8086:1521".
    const auto [vendor_id, device_id] = split_id_pair(fields[2]);
    std::string sv_id;
    std::string ss_id;
    // Only the first "Subsystem:" line counts; without one, both subsystem ids stay empty.
    if (const auto match = subsystem_pattern.search(block_text)) {
        std::tie(sv_id, ss_id) = split_id_pair(match->group(1));
    }
    DeviceRecord record = DeviceRecord::object();
    record["vendorID"] = vendor_id;
    record["deviceID"] = device_id;
    record["svID"] = sv_id;
    record["ssID"] = ss_id;
    return record;
}

std::string id_key(const DeviceRecord& record) {
    std::string key;
    // The four values are joined with no separator, in the record's own member order.
    for (const auto& [name, value] : record.items()) key += value.get<std::string>();
    return key;
}

std::string hidden_key(const DeviceRecord& record) {
    std::vector<std::string> ids;
    for (const char* member : kIdMembers) {
        if (!record.contains(member)) throw runtime::KeyError(member);
        ids.push_back(record.at(member).get<std::string>());
    }
    // Stripping removes the trailing blanks left by empty subsystem ids: {"aaaa","bbbb","",""}
    // joins to "aaaa bbbb  " and becomes "aaaa bbbb". This is how a card without subsystem ids
    // meets the bare entries.
    return runtime::strip(runtime::join(ids, " "));
}

}  // namespace

std::vector<Block> _split_list(const std::vector<std::string>& content) {
    std::vector<Block> blocks;
    Block current;
    const auto close_block = [&] {
        // Closing the block on every blank line and once more at the end stops runs of blank lines
        // from making empty blocks and keeps the last block; clear() resets current after the
        // move.
        if (!current.empty()) blocks.push_back(std::move(current));
        current.clear();
    };
    for (const auto& line : content) {
        std::string trimmed = runtime::strip(line);
        if (trimmed.empty()) {
            close_block();
        } else {
            current.push_back(std::move(trimmed));
        }
    }
    close_block();
    return blocks;
}

std::vector<DeviceRecord> _filter_devices(const std::vector<DeviceRecord>& devices) {
    std::vector<DeviceRecord> unique;
    std::unordered_set<std::string> seen;
    for (const auto& device : devices) {
        // insert reports true only for an id key not seen before, so the first occurrence stays in
        // its place.
        if (seen.insert(id_key(device)).second) unique.push_back(device);
    }
    return unique;
}

std::vector<DeviceRecord> get_pci_devices(const std::vector<std::string>& content) {
    std::vector<DeviceRecord> devices;
    for (const auto& block : _split_list(content)) {
        const std::string block_text = runtime::join(block, "\n");
        if (!is_endpoint(block_text)) continue;
        devices.push_back(device_from_block(block, block_text));
    }
    return _filter_devices(devices);
}

std::vector<DeviceRecord> filter_cards(const std::vector<DeviceRecord>& cards) {
    const auto& hidden = hided_cards();
    std::vector<DeviceRecord> kept;
    for (const auto& card : cards) {
        if (std::find(hidden.begin(), hidden.end(), hidden_key(card)) == hidden.end())
            kept.push_back(card);
    }
    return kept;
}

runtime::Json get_compat_cards(const std::string& compat_cards_file) {
    return utils::load_json_file(compat_cards_file);
}

bool is_server_compatible(const std::string& product_name, const runtime::Json& compat_servers) {
    // Returning early for an empty name also stops it from matching the "" that entries without
    // "hardwareModel" add.
    if (product_name.empty()) return false;
    if (!compat_servers.is_array())
        throw runtime::TypeError("server compatibility list is not an array");
    std::vector<std::string> models;
    for (const auto& entry : compat_servers) {
        if (!entry.is_object())
            throw runtime::TypeError("server compatibility entry is not an object");
        const auto model = entry.find("hardwareModel");
        if (model == entry.end()) {
            models.emplace_back();
            continue;
        }
        if (!model->is_string()) throw runtime::TypeError("\"hardwareModel\" is not text");
        models.push_back(runtime::strip(model->get<std::string>()));
    }
    // Every entry is checked before any matching, so a malformed entry raises even after a listed
    // model. product_name is compared as given, not trimmed.
    return std::find(models.begin(), models.end(), product_name) != models.end();
}

}  // namespace vorn::fetch_machine_facts
