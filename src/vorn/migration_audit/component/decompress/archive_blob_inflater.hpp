#pragma once
// Unpacks gzip-compressed tar archives (offline collection archives) after checking the
// member count, that every member is a plain file or directory landing inside the
// destination, and the unpacked size against the limit and the free space. The archive
// is unpacked into a private folder first and joins the destination only when what was
// written passes the same type, count and size checks, so a refused archive leaves
// nothing behind.
#include <string>

#include "vorn/migration_audit/component/decompress/root_inflater.hpp"

namespace vorn::archive_blob_inflater {

class ArchiveBlobInflater : public root_inflater::RootInflater {
  public:
    ArchiveBlobInflater();
    void decompress(const std::string& src, const std::string& dest_folder) override;
    void _verify(const std::string& src, const std::string& dest_folder) override;
};

}  // namespace vorn::archive_blob_inflater
