// Whether the packages of a provides index meet a require, rich dependencies judged as
// RPM defines them, with the reason recorded for every provide that meets a part.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/check/pkg_audit/rich_dependency.hpp"

namespace vorn::pkg_audit {

using Kind = RichDependency::Kind;

bool PkgAudit::_check_requires_in_provides(const RequireTriple& require,
                                           ProvidesIndex& all_provides,
                                           const std::string& src_pkg_name) {
    const std::string& name = require.name;
    if (name.starts_with("/") && files.search(name)) return true;
    if (name.starts_with("(") && name.ends_with(")"))
        return _parse_require_statement_and_check_provides(name.substr(1, name.size() - 2),
                                                           all_provides, src_pkg_name);
    const ProvideEntry* provider =
        all_provides.first_of(last_path_component(name), [&](const ProvideEntry& entry) {
            return _compare_version(*entry.version, require.symbol, *require.version);
        });
    if (!provider) return false;
    _add_extract_install_package_reason(src_pkg_name, {provider->pkg_name, require});
    return true;
}

namespace {

// A rich dependency met by an index: every operand is tested (each met part records its
// reason), then combined as RPM combines them.
class IndexJudge {
  public:
    IndexJudge(PkgAudit& audit, ProvidesIndex& index, const std::string& src_pkg_name)
        : audit_(audit), index_(index), src_pkg_name_(src_pkg_name) {}

    bool met(const RichDependency& dep) {
        switch (dep.kind) {
            case Kind::Simple:
                return audit_._check_requires_in_provides(audit_._parse_require(dep.text), index_,
                                                          src_pkg_name_);
            case Kind::And:
            case Kind::With: {
                bool all = true;
                for (const auto& part : dep.parts) all = met(part) && all;
                return all;
            }
            case Kind::Or: {
                bool any = false;
                for (const auto& part : dep.parts) any = met(part) || any;
                return any;
            }
            case Kind::Without: {
                const bool wanted = met(dep.parts[0]);
                return wanted && !met(dep.parts[1]);
            }
            case Kind::If:
                if (met(dep.parts[1])) return met(dep.parts[0]);
                return dep.parts.size() > 2 ? met(dep.parts[2]) : true;
            case Kind::Unless:
                if (!met(dep.parts[1])) return met(dep.parts[0]);
                return dep.parts.size() > 2 ? met(dep.parts[2]) : true;
        }
        return false;
    }

  private:
    PkgAudit& audit_;
    ProvidesIndex& index_;
    const std::string& src_pkg_name_;
};

}  // namespace

bool PkgAudit::_parse_require_statement_and_check_provides(const std::string& require_name,
                                                           ProvidesIndex& all_provides,
                                                           const std::string& src_pkg_name) {
    const auto dep = RichDependency::parse("(" + require_name + ")");
    // A group RPM itself would reject (mixed operators, unpaired brackets) is not met.
    if (!dep) return false;
    return IndexJudge(*this, all_provides, src_pkg_name).met(*dep);
}

}  // namespace vorn::pkg_audit
