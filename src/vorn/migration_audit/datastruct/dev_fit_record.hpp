#pragma once
// The hardware collection of one server: the recorded output lines of dmidecode, of the
// virtualisation detection, of lscpu and of `lspci -nvvv`, as the collection program
// stores them in hardware_collect_result.json.
#include <string>
#include <vector>

#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/json_text.hpp"

namespace vorn::dev_fit_record {

using Lines = std::vector<std::string>;

class HardwareConfigData {
  public:
    // The four listings, each empty.
    HardwareConfigData()
        : members_{{"dmidecode", Lines{}},
                   {"machine_type", Lines{}},
                   {"lscpu", Lines{}},
                   {"lspci_nvvv", Lines{}}} {}

    // The record holds exactly the members of the file's JSON object: one the file lacks
    // stays absent, further ones are carried along. A document that is not an object, or
    // a listing that is not an array of texts, raises TypeError; the reader's errors pass.
    static HardwareConfigData load(const std::string& json_path);

    // The listing's lines; KeyError when the loaded file lacked the member.
    Lines listing(const std::string& name) const {
        const auto found = members_.find(name);
        if (found == members_.end()) throw runtime::KeyError(name);
        return found->get<Lines>();
    }
    void set_listing(const std::string& name, Lines lines) { members_[name] = std::move(lines); }
    bool has(const std::string& name) const { return members_.contains(name); }

    Lines dmidecode() const { return listing("dmidecode"); }
    Lines machine_type() const { return listing("machine_type"); }
    Lines lscpu() const { return listing("lscpu"); }
    Lines lspci_nvvv() const { return listing("lspci_nvvv"); }

    // Every member, in the order the file (or the constructor) gave them.
    const runtime::Json& to_json() const { return members_; }

  private:
    explicit HardwareConfigData(runtime::Json members) : members_(std::move(members)) {}

    runtime::Json members_;
};

}  // namespace vorn::dev_fit_record
