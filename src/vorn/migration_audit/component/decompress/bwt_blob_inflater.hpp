#pragma once
// Unpacks bzip2-compressed files (repository databases) in place, measuring the
// unpacked size against the limit and the free space while unpacking.
#include <string>

#include "vorn/migration_audit/component/decompress/root_inflater.hpp"

namespace vorn::bwt_blob_inflater {

class BwtBlobInflater : public root_inflater::RootInflater {
  public:
    BwtBlobInflater();
    void decompress(const std::string& src, const std::string& dest_folder) override;
    void _verify(const std::string& src, const std::string& dest_folder) override;
};

}  // namespace vorn::bwt_blob_inflater
