// Version triples: parsing through the shared RPM version rules, the audit's own
// normalisation of the parts before every comparison, and rendering back into text.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/check/pkg_audit/rich_dependency.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

VersionParts PkgAudit::_split_epoch(const std::optional<std::string>& epoch) {
    if (!epoch) return {};
    std::string stripped = runtime::strip(*epoch);
    if (stripped.empty()) return {};
    return {stripped};
}

bool PkgAudit::_compare_version(VersionMap& target_version, const std::string& symbol,
                                VersionMap& src_version) {
    const std::string op = runtime::strip(symbol);
    if (op.empty()) return true;
    // An epoch of 0 is no epoch, and a release only counts when both sides carry one. The
    // triples are shared, so every holder sees the normalised parts afterwards; the verdict
    // itself comes from the fields as written, which no comparison changes, so that it
    // never depends on what an earlier comparison did to a shared triple.
    const VersionParts zero_epoch{"0"};
    if (target_version.epoch == zero_epoch) target_version.epoch = {};
    if (src_version.epoch == zero_epoch) src_version.epoch = {};
    if (src_version.release.empty() || target_version.release.empty()) {
        src_version.release = {};
        target_version.release = {};
    }
    return runtime::compare_version(target_version, op, src_version);
}

std::string PkgAudit::_merge_name_symbol_and_version(const std::string& name,
                                                     const std::string& symbol,
                                                     const VersionMap& provide_version) {
    // What the package wrote, where it is known; the parts rebuilt into text otherwise.
    if (const auto written = provide_version.written_evr())
        return written->empty() ? name : name + " " + symbol + " " + *written;
    std::string suffix;
    if (!provide_version.epoch.empty()) suffix += runtime::join(provide_version.epoch, ".") + ":";
    if (!provide_version.version.empty()) suffix += runtime::join(provide_version.version, ".");
    if (!provide_version.release.empty())
        suffix += "-" + runtime::join(provide_version.release, ".");
    if (suffix.empty()) return name;
    return name + " " + symbol + " " + suffix;
}

VersionParts PkgAudit::_split_version(const std::optional<std::string>& version) const {
    if (!version) return runtime::split_version(std::nullopt);
    return runtime::split_version(std::string_view(*version));
}

VersionMap PkgAudit::_parse_version(const std::string& version) const {
    return runtime::parse_version(version);
}

RequireTriple PkgAudit::_parse_require(const std::string& require) const {
    // A rich dependency is one require whatever operators it holds inside; cut at its last
    // operator it would be judged as a name such as "(A >= 1.0 or B".
    if (RichDependency::is_rich(require)) return {require, "", make_evr()};
    runtime::ParsedRequire parsed = runtime::parse_require(require);
    return {std::move(parsed.name), std::move(parsed.symbol), make_evr(std::move(parsed.version))};
}

bool PkgAudit::_compare_db_result(VersionMap& require_version, const std::string& require_symbol,
                                  VersionMap& provide_version) const {
    return _compare_version(provide_version, require_symbol, require_version);
}

bool PkgAudit::_compare_db_result(const std::vector<VersionMap*>& require_version,
                                  const std::vector<std::string>& require_symbol,
                                  VersionMap& provide_version) const {
    bool result = true;
    const std::size_t pairs = std::min(require_version.size(), require_symbol.size());
    // Every pair is compared, also after a false one: each comparison normalises the
    // provided triple, and the later pairs see that.
    for (std::size_t i = 0; i < pairs; ++i) {
        const bool satisfied =
            _compare_version(provide_version, require_symbol[i], *require_version[i]);
        result = result && satisfied;
    }
    return result;
}

bool PkgAudit::_compare_name_and_version(const NameVersionOptions& options) const {
    const bool same =
        options.require_name == options.provide_name ||
        (options.require_name && options.provide_name &&
         last_path_component(*options.require_name) == last_path_component(*options.provide_name));
    if (!same) return false;
    const std::string symbol = options.require_symbol.value_or("");
    if (runtime::strip(symbol).empty()) return true;
    if (!options.provide_version || !options.require_version)
        throw runtime::TypeError("version triple missing in a versioned comparison");
    return _compare_version(*options.provide_version, symbol, *options.require_version);
}

}  // namespace vorn::pkg_audit
