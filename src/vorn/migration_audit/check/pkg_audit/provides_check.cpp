// Whether the packages of a provides index meet a require, rich dependencies judged as
// RPM defines them, with the reason recorded for every provide that meets a part.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/check/pkg_audit/rich_dependency.hpp"

namespace vorn::pkg_audit {

using Kind = RichDependency::Kind;

// A file path found among the audit's files meets the require at once, with no reason recorded. A
// path that is not found goes on to the provides lookup like any other name. A name wrapped in
// brackets is a rich dependency and is judged with its outer brackets cut off. Otherwise the first
// provide under the name's last path component whose version fits wins, and its package is
// recorded as the reason.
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
            // The provide's version is the left operand, and the require's version is on the right
            // of the operator.
            return _compare_version(*entry.version, require.symbol, *require.version);
        });
    if (!provider) return false;
    _add_extract_install_package_reason(src_pkg_name, {provider->pkg_name, require});
    return true;
}

namespace {

// A rich dependency met by an index: every operand is tested (each met part records its
// reason), then combined as RPM combines them. "with" and "without" want one package that
// meets the whole of it.
class IndexJudge {
  public:
    IndexJudge(PkgAudit& audit, ProvidesIndex& index, const std::string& src_pkg_name)
        : audit_(audit), index_(index), src_pkg_name_(src_pkg_name) {}

    bool met(const RichDependency& dep) {
        switch (dep.kind) {
            case Kind::Simple:
                return audit_._check_requires_in_provides(audit_._parse_require(dep.text), index_,
                                                          src_pkg_name_);
            case Kind::And: {
                bool all = true;
                // met(part) is evaluated before &&, so every part is tested and records its
                // reasons even after one fails. For a and b with a unmet, b's provider is still
                // recorded and the result is false.
                for (const auto& part : dep.parts) all = met(part) && all;
                return all;
            }
            case Kind::Or: {
                bool any = false;
                // Every alternative is tested and records its reasons, even after an earlier one
                // is met.
                for (const auto& part : dep.parts) any = met(part) || any;
                return any;
            }
            case Kind::With:
            case Kind::Without: {
                const NameSet packages = meeting(dep);
                if (packages.empty()) return false;
                // Only the first package of the set, in the set's own order, gets the reasons of
                // the parts. Other packages that also meet it record nothing.
                record_reasons(dep, packages.items().front());
                return true;
            }
            case Kind::If:
                // parts[1] is the condition, parts[0] what it demands, and parts[2] an optional
                // else branch. A condition that is not met and has no else branch leaves the
                // dependency met. Judging the condition records its own reasons too.
                if (met(dep.parts[1])) return met(dep.parts[0]);
                return dep.parts.size() > 2 ? met(dep.parts[2]) : true;
            case Kind::Unless:
                if (!met(dep.parts[1])) return met(dep.parts[0]);
                return dep.parts.size() > 2 ? met(dep.parts[2]) : true;
        }
        // This is reached only for a kind outside the switch.
        return false;
    }

  private:
    // The packages of the index that each meet the whole dependency by themselves.
    NameSet meeting(const RichDependency& dep) {
        switch (dep.kind) {
            case Kind::Simple: {
                const RequireTriple require = audit_._parse_require(dep.text);
                NameSet found;
                // The callback returns false for every entry, so none is taken as the match and
                // the walk visits all provides under the name, gathering each package whose
                // version fits.
                index_.first_of(last_path_component(require.name), [&](const ProvideEntry& entry) {
                    if (PkgAudit::_compare_version(*entry.version, require.symbol,
                                                   *require.version))
                        found.add(entry.pkg_name);
                    return false;
                });
                return found;
            }
            case Kind::And:
            case Kind::With: {
                NameSet found = meeting(dep.parts.front());
                // (a with b) keeps only packages found in both sets. Once the set is empty, the
                // remaining parts are not searched.
                for (std::size_t i = 1; i < dep.parts.size() && !found.empty(); ++i)
                    found = common(found, meeting(dep.parts[i]));
                return found;
            }
            case Kind::Or: {
                NameSet found;
                // Or takes the union of the packages meeting any alternative.
                for (const auto& part : dep.parts) found.update(meeting(part));
                return found;
            }
            case Kind::Without: {
                const NameSet excluded = meeting(dep.parts[1]);
                NameSet found;
                for (const auto& name : meeting(dep.parts[0]))
                    if (!excluded.contains(name)) found.add(name);
                return found;
            }
            case Kind::If:
            case Kind::Unless: {
                // The condition is judged by met over the whole index, recording reasons, not
                // package by package. An unmet condition with no else branch gives an empty set,
                // while met would call it met.
                const bool condition = met(dep.parts[1]) == (dep.kind == Kind::If);
                if (condition) return meeting(dep.parts[0]);
                return dep.parts.size() > 2 ? meeting(dep.parts[2]) : NameSet{};
            }
        }
        return {};
    }

    // The result keeps the order of left.
    static NameSet common(const NameSet& left, const NameSet& right) {
        NameSet both;
        for (const auto& name : left)
            if (right.contains(name)) both.add(name);
        return both;
    }

    // This recurses down to the simple parts and gives each one the same package as provider. For
    // if and unless this includes the condition and the else branch.
    void record_reasons(const RichDependency& dep, const std::string& pkg_name) {
        if (dep.kind == Kind::Simple) {
            audit_._add_extract_install_package_reason(src_pkg_name_,
                                                       {pkg_name, audit_._parse_require(dep.text)});
            return;
        }
        // The excluded part of "without" is no reason for anything.
        const std::size_t count = dep.kind == Kind::Without ? 1 : dep.parts.size();
        for (std::size_t i = 0; i < count; ++i) record_reasons(dep.parts[i], pkg_name);
    }

    PkgAudit& audit_;
    ProvidesIndex& index_;
    const std::string& src_pkg_name_;
};

}  // namespace

bool PkgAudit::_parse_require_statement_and_check_provides(const std::string& require_name,
                                                           ProvidesIndex& all_provides,
                                                           const std::string& src_pkg_name) {
    // The caller has cut the outer brackets off, so they are put back before parsing.
    const auto dep = parse_rich_require("(" + require_name + ")", src_pkg_name);
    // A group RPM itself would reject (mixed operators, unpaired brackets) is not met.
    if (!dep) return false;
    return _judge_rich_in_provides(*dep, all_provides, src_pkg_name);
}

bool PkgAudit::_judge_rich_in_provides(const RichDependency& dep, ProvidesIndex& all_provides,
                                       const std::string& src_pkg_name) {
    // A new judge is made per call. It holds references to the audit, the index and the name, so
    // it must not outlive this call.
    return IndexJudge(*this, all_provides, src_pkg_name).met(dep);
}

}  // namespace vorn::pkg_audit
