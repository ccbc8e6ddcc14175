#pragma once
// The root of every collector: one collector object is one collection run with its base
// information (collection kind, distribution name, architecture, run identifier), and it
// ends by packing its result beside that information into a collection archive that can
// be assessed here or on another server.
#include <optional>
#include <string>

#include "vorn/migration_audit/datastruct/harvest_kind_record.hpp"
#include "vorn/runtime/json_text.hpp"

namespace vorn::harvest_root {

using harvest_kind_record::HarvestKindRecord;

class HarvestRoot {
  public:
    // The root collector has no kind of its own.
    HarvestRoot() : HarvestRoot(std::nullopt) {}
    virtual ~HarvestRoot() = default;
    HarvestRoot(const HarvestRoot&) = delete;
    HarvestRoot& operator=(const HarvestRoot&) = delete;

    // Every concrete collector overrides it; the root's raises BaseCustomException.
    virtual void collect();

    // The run's base information itself, not a copy.
    HarvestKindRecord& get_harvest_rootinfo() { return collect_type_; }
    const HarvestKindRecord& get_harvest_rootinfo() const { return collect_type_; }

    // The collect directory below the output directory, and the paths of this run's task
    // directory and archive in it.
    static std::string collect_dir();
    std::string task_name() const;
    std::string archive_path() const;

  protected:
    // The concrete collector hands its collection kind (null or empty: none) to the root,
    // which gathers the base information at once: the program arch runs here.
    explicit HarvestRoot(std::optional<std::string> collect_type);

    // Writes base_info.json and file_name (the result) into the task directory and packs
    // it into collect-<uuid>.tar.gz beside it. Any failure (a full disk, tar failing:
    // BaseCustomException) reaches the caller after the archive and a task directory made
    // by this call are removed.
    void _save_collect_result(const runtime::Json& collect_result, const std::string& file_name);

  private:
    void _harvest_rootinfo(const std::optional<std::string>& collect_kind);

    HarvestKindRecord collect_type_;
};

}  // namespace vorn::harvest_root
