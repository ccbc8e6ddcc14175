#pragma once
// The outside programs each entry operation runs, checked before its work starts, so that
// a machine lacking some learns all of them at once and the packages that bring them.
#include <string>
#include <vector>

namespace vorn::required_programs {

// What each piece of work runs.
extern const std::vector<std::string> FULL_COLLECTION;      // every installed package
extern const std::vector<std::string> COMPAT_COLLECTION;    // listed packages and paths
extern const std::vector<std::string> OFFLINE_ARCHIVE;      // unpacking a collection archive
extern const std::vector<std::string> REPOSITORY_METADATA;  // fetching destination metadata
extern const std::vector<std::string> PACKAGE_DOWNLOAD;
extern const std::vector<std::string> INTEGRITY_CHECK;

// The CentOS package that brings the program; "" when there is none on record.
std::string centos_package_of(const std::string& program);

// The programs not found as executable files in the directories of PATH (a name with a
// slash is checked as it is), in the order given, each once.
std::vector<std::string> missing_programs(const std::vector<std::string>& programs);

// Raises BaseCustomException naming every missing program with its package, once, when
// any is missing; `work` says what needs them ("vorn audit").
void require_programs(const std::string& work, const std::vector<std::string>& programs);

}  // namespace vorn::required_programs
