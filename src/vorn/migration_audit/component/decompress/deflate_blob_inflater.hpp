#pragma once
// Unpacks gzip-compressed single files (repository databases) in place, measuring the
// unpacked size against the limit and the free space while unpacking.
#include <string>

#include "vorn/migration_audit/component/decompress/root_inflater.hpp"

namespace vorn::deflate_blob_inflater {

class DeflateBlobInflater : public root_inflater::RootInflater {
  public:
    DeflateBlobInflater();
    void decompress(const std::string& src, const std::string& dest_folder) override;
    void _verify(const std::string& src, const std::string& dest_folder) override;
};

}  // namespace vorn::deflate_blob_inflater
