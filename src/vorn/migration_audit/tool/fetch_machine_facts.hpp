#pragma once
// Facts about the server's hardware taken from recorded command output and from the
// installed compatibility lists: the PCI cards of an `lspci -nvvv` listing, the vendor's
// own integrated devices that are not cards, and the listed server models.
#include <string>
#include <vector>

#include "vorn/runtime/json_text.hpp"

namespace vorn::fetch_machine_facts {

// One PCI card: "vendorID", "deviceID", "svID", "ssID" (texts, subsystem ids empty when
// the listing has none), in this order. The compatibility check adds its verdict to the
// same map.
using DeviceRecord = runtime::Json;
using Block = std::vector<std::string>;

// The PCI Express endpoint functions of the listing, one record per distinct set of ids,
// in listing order. A kept block whose ids do not parse raises ValueError.
std::vector<DeviceRecord> get_pci_devices(const std::vector<std::string>& content);

// The listing's blank-line separated blocks, each a non-empty list of trimmed lines.
std::vector<Block> _split_list(const std::vector<std::string>& content);

// The records whose ids were not seen before, first occurrence kept in its place.
std::vector<DeviceRecord> _filter_devices(const std::vector<DeviceRecord>& devices);

// The records less the vendor's own integrated devices. A record lacking one of the four
// id members raises KeyError.
std::vector<DeviceRecord> filter_cards(const std::vector<DeviceRecord>& cards);

// The parsed compatibility list file; a missing file raises FileNotFoundError, text
// that is not JSON the parser's error.
runtime::Json get_compat_cards(const std::string& compat_cards_file);

// Whether product_name is one of the listed "hardwareModel" values (those trimmed). An
// empty product name is never listed. A list that is not an array of objects, or a model
// that is not text, raises TypeError.
bool is_server_compatible(const std::string& product_name, const runtime::Json& compat_servers);

}  // namespace vorn::fetch_machine_facts
