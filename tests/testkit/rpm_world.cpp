#include "testkit/rpm_world.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace vorn::testkit {

namespace fs = std::filesystem;

namespace {

std::string spec_text(const RpmSpec& spec) {
    std::string text;
    text +=
        "Name: " + spec.name + "\nVersion: " + spec.version + "\nRelease: " + spec.release + "\n";
    if (!spec.epoch.empty()) text += "Epoch: " + spec.epoch + "\n";
    text += "Summary: " + spec.summary + "\nLicense: MIT\n";
    // rpmbuild refuses BuildArch for an architecture other than the host's (i686 on
    // x86_64); such packages are built with --target instead.
    if (spec.arch == "noarch") text += "BuildArch: noarch\n";
    text += "AutoReqProv: no\n";
    const auto tags = [&text](const char* tag, const std::vector<std::string>& values) {
        for (const auto& value : values) text += std::string(tag) + ": " + value + "\n";
    };
    tags("Requires", spec.requires_);
    tags("Provides", spec.provides);
    tags("Conflicts", spec.conflicts);
    tags("Obsoletes", spec.obsoletes);
    tags("Recommends", spec.recommends);
    tags("Supplements", spec.supplements);
    text += "\n%description\n" + spec.description + "\n\n%install\nmkdir -p %{buildroot}\n";
    int index = 0;
    for (const auto& [path, content] : spec.files) {
        const std::string source = "%{_sourcedir}/file" + std::to_string(index++);
        text += "mkdir -p %{buildroot}$(dirname '" + path + "')\n";
        text += "cp " + source + " %{buildroot}'" + path + "'\n";
    }
    text += "\n%files\n";
    for (const auto& [path, content] : spec.files) text += "\"" + path + "\"\n";
    return text;
}

}  // namespace

std::string shell(const std::string& line) {
    std::string output;
    FILE* pipe = ::popen(("(" + line + ") 2>&1").c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run: " + line);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = ::pclose(pipe);
    if (status != 0)
        throw std::runtime_error("failed (" + std::to_string(status) + "): " + line + "\n" +
                                 output);
    return output;
}

std::vector<fs::path> build_rpms(const fs::path& workdir, const std::vector<RpmSpec>& specs) {
    const fs::path top = workdir / "rpmbuild";
    std::string list;
    std::vector<fs::path> built;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const RpmSpec& spec = specs[i];
        const fs::path sources = top / ("SOURCES-" + std::to_string(i));
        fs::create_directories(sources);
        int index = 0;
        for (const auto& [path, content] : spec.files)
            write_file(sources / ("file" + std::to_string(index++)), content);
        const fs::path spec_file =
            top / ("SPECS") / (std::to_string(i) + "-" + spec.name + ".spec");
        write_file(spec_file, spec_text(spec));
        list += spec_file.string() + " " + sources.string();
        if (spec.arch != "noarch") list += " " + spec.arch;
        list += "\n";
        built.push_back(top / "RPMS" / spec.arch / spec.file_name());
    }
    write_file(top / "list", list);
    // rpmbuild creates the tree's folders as it starts; runs started together race on
    // that, so the folders are made first.
    for (const char* folder : {"BUILD", "BUILDROOT", "RPMS", "SRPMS"})
        fs::create_directories(top / folder);
    // Idle rpmbuild worker threads spin unless told to wait passively, which makes
    // parallel builds many times slower.
    shell("cd '" + top.string() +
          "' && OMP_WAIT_POLICY=passive xargs -P 8 -L 1 sh -c 'rpmbuild -bb --quiet --define "
          "\"_topdir " +
          top.string() +
          "\" --define \"_sourcedir $1\" --define \"_build_id_links none\" --define "
          "\"_smp_build_nthreads 1\" ${2:+--target \"$2\"} \"$0\" >/dev/null' < "
          "list");
    for (const auto& path : built) {
        if (!fs::exists(path)) throw std::runtime_error("rpmbuild made no " + path.string());
    }
    return built;
}

PrivateRpmDb::PrivateRpmDb() {
    if (const char* home = std::getenv("HOME")) {
        had_home_ = true;
        saved_home_ = home;
    }
    write_file(home_.path() / ".rpmmacros", "%_dbpath " + dbpath().string() + "\n");
    ::setenv("HOME", home_.str().c_str(), 1);
    shell("rpm --initdb");
}

PrivateRpmDb::~PrivateRpmDb() {
    if (had_home_) {
        ::setenv("HOME", saved_home_.c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
}

void PrivateRpmDb::install(const std::vector<fs::path>& rpms) {
    if (rpms.empty()) return;
    std::string line = "rpm -i --justdb --nodeps --noscripts --notriggers --ignorearch --ignoreos";
    for (const auto& rpm : rpms) line += " '" + rpm.string() + "'";
    shell(line);
}

void PrivateRpmDb::erase(const std::vector<std::string>& names) {
    if (names.empty()) return;
    std::string line = "rpm -e --justdb --nodeps --noscripts --notriggers";
    for (const auto& name : names) line += " '" + name + "'";
    shell(line);
}

}  // namespace vorn::testkit
