#pragma once
// Many real packages fast: one spec whose subpackages each provide a versioned
// capability, require the previous one's, own a file and conflict with nothing, built by
// one rpmbuild run and recorded in a private database.
#include <filesystem>
#include <string>

#include "testkit/rpm_world.hpp"
#include "testkit/testkit.hpp"

namespace vorn::collect_testing {

// Builds the spec in top, without the distribution's post-install steps: they would run
// file, sed and strip over every one of the thousands of plain files for nothing.
inline void build_spec(const std::filesystem::path& top, const std::string& spec) {
    testkit::shell("rpmbuild -bb --quiet --define '_topdir " + top.string() +
                   "' --define '_build_id_links none' --define '__os_install_post %{nil}' '" +
                   (top / spec).string() + "' >/dev/null");
}

inline std::string bulk_spec(int count) {
    std::string spec =
        "Name: bulk\nVersion: 1.0\nRelease: 1\nSummary: bulk\nLicense: MIT\nBuildArch: noarch\n"
        "AutoReqProv: no\nProvides: bulkcap0 = 1.0\n\n%description\nbulk packages\n\n";
    for (int i = 1; i < count; ++i) {
        const std::string n = std::to_string(i);
        spec += "%package -n bulk" + n + "\nSummary: bulk " + n + "\nProvides: bulkcap" + n +
                " = 1." + n + "\nRequires: bulkcap" + std::to_string(i - 1) +
                " >= 1.0\nRequires: /opt/bulk/" + std::to_string(i - 1) + "\n%description -n bulk" +
                n + "\nPackage: " + n + "\n\n";
    }
    spec += "%install\nmkdir -p %{buildroot}/opt/bulk\nfor i in $(seq 0 " +
            std::to_string(count - 1) +
            "); do echo $i > %{buildroot}/opt/bulk/$i; done\n\n%files\n/opt/bulk/0\n";
    for (int i = 1; i < count; ++i)
        spec += "%files -n bulk" + std::to_string(i) + "\n/opt/bulk/" + std::to_string(i) + "\n";
    return spec;
}

// Builds and installs count packages into db; returns nothing, the database holds them.
inline void install_bulk(const std::filesystem::path& workdir, testkit::PrivateRpmDb& db,
                         int count) {
    const auto top = workdir / "bulk";
    std::filesystem::create_directories(top);
    testkit::write_file(top / "bulk.spec", bulk_spec(count));
    build_spec(top, "bulk.spec");
    testkit::shell("rpm -i --justdb --nodeps --noscripts --notriggers --ignorearch --ignoreos " +
                   top.string() + "/RPMS/noarch/*.rpm");
    (void)db;
}

// One package "big" that owns count files below /opt/vt/big, made by a loop in the spec.
inline void install_big_package(const std::filesystem::path& workdir, int count) {
    const auto top = workdir / "big";
    std::filesystem::create_directories(top);
    testkit::write_file(
        top / "big.spec",
        "Name: big\nVersion: 1.0\nRelease: 1\nSummary: big\nLicense: MIT\nBuildArch: noarch\n"
        "AutoReqProv: no\n\n%description\nmany files\n\n%install\nmkdir -p "
        "%{buildroot}/opt/vt/big\n"
        "for i in $(seq 1 " +
            std::to_string(count) +
            "); do echo $i > %{buildroot}/opt/vt/big/f$i; done\n\n"
            "%files\n/opt/vt/big\n");
    build_spec(top, "big.spec");
    testkit::shell("rpm -i --justdb --nodeps --noscripts --notriggers " + top.string() +
                   "/RPMS/noarch/*.rpm");
}

}  // namespace vorn::collect_testing
