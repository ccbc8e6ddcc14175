// The PCI card half of the hardware check: every card is matched against the card list
// of the destination distribution at the most precise level found, counted with the
// server's own verdict, and listed in the result table.
#include <cstdio>

#include "vorn/migration_audit/check/device_fit_audit.hpp"
#include "vorn/migration_audit/component/shared_trait.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/migration_audit/tool/utils/json_errors.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::device_fit_audit {

using logs::LOG;
using runtime::Json;

namespace {

const Json& member(const Json& object, const std::string& key) {
    const auto found = object.find(key);
    if (found == object.end()) throw runtime::KeyError(key);
    return *found;
}

std::string text_member(const Json& object, const std::string& key) {
    const Json& value = member(object, key);
    if (!value.is_string()) throw runtime::TypeError("'" + key + "' is not text");
    return value.get<std::string>();
}

// The record's text under key, "" when the record has none.
std::string text_or_empty(const DeviceRecord& record, const std::string& key) {
    return record.contains(key) ? text_member(record, key) : std::string();
}

// A list entry names the distribution with blanks where the run's name has hyphens
// ("Norvane22.03 LTS" or "Norvane22.03LTS" for "Norvane22.03-LTS").
std::string distribution_key(const std::string& target_os_name) {
    return runtime::replace_all(target_os_name, "-", "");
}

// Maps one of the four match levels to its counter in count_info. Any other level gives nullptr,
// and the caller then counts nothing for that row.
int* level_counter(device_fit_record::CountInfo& count_info, int level) {
    switch (level) {
        case DeviceFitAudit::LEVEL_ZERO:
            return &count_info.level_zero_num;
        case DeviceFitAudit::LEVEL_ONE:
            return &count_info.level_one_num;
        case DeviceFitAudit::LEVEL_TWO:
            return &count_info.level_two_num;
        case DeviceFitAudit::LEVEL_THREE:
            return &count_info.level_three_num;
        default:
            return nullptr;
    }
}

// The card list is data installed beside the system: an entry that lacks what every
// comparison reads is reported against the file before any card is matched.
Json checked_card_list(const std::string& path) {
    Json cards = fetch_machine_facts::get_compat_cards(path);
    // A file whose top level is not a list stops the check here, with a message naming the path
    // and the type actually found.
    if (!cards.is_array()) {
        throw BaseCustomException(path + ": expected a list of cards, found " + cards.type_name());
    }
    for (std::size_t i = 0; i < cards.size(); ++i) {
        for (const char* key : {"vendorID", "deviceID", "svID", "ssID", "os"}) {
            utils::json_member(cards[i], key, path, "card entry " + std::to_string(i + 1));
        }
    }
    return cards;
}

}  // namespace

std::string proportion_text(std::size_t compatible, std::size_t all) {
    // With no cards left after filtering there is nothing incompatible, so the share is reported
    // as full rather than dividing by zero.
    if (all == 0) return "100%";
    // Whole percent, ties to even: 1 of 8 is 12%, 3 of 8 is 38%.
    const double percent = static_cast<double>(compatible) / static_cast<double>(all) * 100.0;
    // The percentage is at most 100 while compatible does not exceed all, so "100%" plus the
    // terminator fits easily in 32 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", percent);
    return text;
}

// Reads the lspci listing, loads both lists and marks every card with a verdict and level. It then
// counts only the cards kept by filter_cards and stores the counts in device_fit_record. The
// returned cards are what _hardware_compat_table expects.
std::vector<DeviceRecord> DeviceFitAudit::_hardware_count_info(const std::string& product_name) {
    LOG.info("compat count info ...");
    auto records = fetch_machine_facts::get_pci_devices(src_collect_results.lspci_nvvv());
    const std::string compat_dir = runtime::path_join(configs::CONFIG_PATH, "compatibility");
    const Json compat_cards =
        checked_card_list(runtime::path_join(compat_dir, "compat_card_en.json"));
    const Json compat_servers = fetch_machine_facts::get_compat_cards(
        runtime::path_join(compat_dir, "compat_server_en.json"));

    bool server_compatible =
        fetch_machine_facts::is_server_compatible(product_name, compat_servers);
    // A virtual machine counts as a compatible server, so its total share below is "100%" whatever
    // its cards.
    if (_is_virtual_machine()) server_compatible = true;

    // Every card is matched before filtering, so the filtered cards already carry isCompatibility,
    // level and possibly chipModel.
    _update_pci_info(records, compat_cards);
    auto new_pci = fetch_machine_facts::filter_cards(records);

    std::size_t compatible = 0;
    for (const auto& card : new_pci) {
        // Only the exact COMPATIBLE verdict counts; CHECK_NEEDED does not. For example, 3
        // compatible of 8 filtered cards gives "38%".
        if (text_or_empty(card, "isCompatibility") == COMPATIBLE) ++compatible;
    }
    const std::string cards_proportion = proportion_text(compatible, new_pci.size());

    device_fit_record::CountInfo count_info;
    count_info.all_cards_count = std::to_string(new_pci.size());
    count_info.compatible_cards_count = std::to_string(compatible);
    count_info.cards_proportion = cards_proportion;
    // A server on the list, or a virtual one, overrides the card share; otherwise the total equals
    // the card share.
    count_info.total_proportion = server_compatible ? "100%" : cards_proportion;
    // _hardware_compat_table reads count_info through value(), so this method must run before it.
    device_fit_record.count_info = std::move(count_info);
    return new_pci;
}

// Tries the most precise key set first, and the first level that finds an entry ends the search
// for that card. For example, a card whose vendor and device match an entry but whose svID matches
// none gets LEVEL_TWO. A card with no match at all gets CHECK_NEEDED at LEVEL_THREE.
std::vector<DeviceRecord>& DeviceFitAudit::_update_pci_info(std::vector<DeviceRecord>& pci_info,
                                                            const Json& compat_cards) const {
    for (auto& pci : pci_info) {
        if (_compare_pci_info_quadruple(pci, compat_cards)) continue;
        if (_compare_pci_info_triplet(pci, compat_cards)) continue;
        if (_compare_pci_info_two_tuple(pci, compat_cards)) continue;
        pci["isCompatibility"] = CHECK_NEEDED;
        pci["level"] = LEVEL_THREE;
    }
    return pci_info;
}

bool DeviceFitAudit::_compare_pci_info_quadruple(DeviceRecord& pci,
                                                 const Json& compat_cards) const {
    return _compare_pci_info(pci, compat_cards, {"vendorID", "deviceID", "svID", "ssID"},
                             LEVEL_ZERO);
}

bool DeviceFitAudit::_compare_pci_info_triplet(DeviceRecord& pci, const Json& compat_cards) const {
    return _compare_pci_info(pci, compat_cards, {"vendorID", "deviceID", "svID"}, LEVEL_ONE);
}

bool DeviceFitAudit::_compare_pci_info_two_tuple(DeviceRecord& pci,
                                                 const Json& compat_cards) const {
    return _compare_pci_info(pci, compat_cards, {"vendorID", "deviceID"}, LEVEL_TWO);
}

// Scans the list in order, and the first entry that agrees on every key in id_keys and on the
// distribution wins. member throws KeyError when either the card record or the entry lacks one of
// the keys.
bool DeviceFitAudit::_compare_pci_info(DeviceRecord& pci, const Json& compat_cards,
                                       const std::vector<std::string>& id_keys, int level) const {
    const std::string target = distribution_key(shared_trait::shared_trait.target_os_name);
    for (const auto& card : compat_cards) {
        // Every test is evaluated so that an entry lacking a key fails the check
        // whether or not an earlier test already ruled it out.
        bool all_hold = true;
        for (const auto& key : id_keys) {
            if (member(pci, key) != member(card, key)) all_hold = false;
        }
        // Blanks are removed from the entry's distribution before comparing, so entries written
        // with or without the blank both match.
        if (runtime::replace_all(text_member(card, "os"), " ", "") != target) all_hold = false;
        if (!all_hold) continue;
        // The chip model comes from the winning entry and is absent for cards that matched
        // nothing.
        pci["chipModel"] = member(card, "chipModel");
        pci["isCompatibility"] = COMPATIBLE;
        pci["level"] = level;
        return true;
    }
    return false;
}

// Appends one row per filtered card. An id the record lacks becomes "", and a record without a
// level counts as LEVEL_THREE.
void DeviceFitAudit::_hardware_compat_table(const std::vector<DeviceRecord>& new_pci) {
    LOG.info("compat card table ...");
    for (const auto& pci : new_pci) {
        device_fit_record::CompatTable row;
        row.vendor_id = text_or_empty(pci, "vendorID");
        row.device_id = text_or_empty(pci, "deviceID");
        row.sv_id = text_or_empty(pci, "svID");
        row.ss_id = text_or_empty(pci, "ssID");
        if (pci.contains("chipModel")) row.chip_model = pci.at("chipModel");
        row.is_compatible = text_or_empty(pci, "isCompatibility");
        row.level = pci.contains("level") ? pci.at("level").get<int>() : LEVEL_THREE;
        // Tallies each row into the counter for its level inside the count_info stored by
        // _hardware_count_info.
        if (int* counter = level_counter(device_fit_record.count_info.value(), row.level))
            ++*counter;
        device_fit_record.table.push_back(std::move(row));
    }
}

}  // namespace vorn::device_fit_audit
