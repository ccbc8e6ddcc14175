#pragma once
// The common base of the dependency scanners. Each scanner declares for itself the
// members an outside dispatcher relies on: analyser_type, a static is_owner(type) and
// analyse(type, items, result), which returns its new records followed by those of result.
#include <string>
#include <string_view>

namespace vorn::root_scanner {

class RootScanner {
  public:
    // "bash-5.1.8-6.el9.x86_64" -> "bash": everything before the second-to-last "-" of the
    // first line, as "^(.+)-.+-.+" takes it; a text without such a split comes back as is.
    static std::string get_rpm_package_name(std::string_view rpm_package_name);

    // One Java member description of the API-difference data, with its HTML mark-up and
    // JVM type descriptors, as a plain signature with dotted package names. A text with
    // "<span" but without "</b>" or "&#160" raises runtime::ValueError.
    static std::string remove_html_label(std::string_view content);
};

}  // namespace vorn::root_scanner
