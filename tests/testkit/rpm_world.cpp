#include "testkit/rpm_world.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

#include <unistd.h>

#include "testkit/file_lock.hpp"
#include "vorn/runtime/sha256.hpp"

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
    if (!spec.url.empty()) text += "URL: " + spec.url + "\n";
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

// The rpmbuild line for one spec; $0 is the spec file, $1 its sources folder. The packages
// hold the files exactly as the test wrote them: the post-install steps that compress
// manuals and strip ELF files are off, which also takes most of rpmbuild's time away.
constexpr const char* kRpmbuildLine =
    "rpmbuild -bb --quiet --define \"_topdir %TOP%\" --define \"_sourcedir $1\" --define "
    "\"_build_id_links none\" --define \"_smp_build_nthreads 1\" --define "
    "\"__os_install_post %{nil}\" ${2:+--target \"$2\"} \"$0\" >/dev/null";

// Packages built once are kept in the build tree for every later test process (rpmbuild
// is most of a suite's set-up); none outside a build tree's test environment.
std::optional<fs::path> package_store() {
    const char* binary_dir = std::getenv("VORN_BINARY_DIR");
    if (!binary_dir || !*binary_dir) return std::nullopt;
    return fs::path(binary_dir) / "test-rpms" / "specs";
}

// What the package is built from: the spec as written, its files and the build line.
std::string spec_key(const RpmSpec& spec) {
    runtime::Sha256 digest;
    digest.update(kRpmbuildLine);
    digest.update(std::string_view("\0", 1));
    digest.update(spec_text(spec));
    // The architecture reaches rpmbuild as --target, not through the spec text.
    digest.update(std::string_view("\0", 1));
    digest.update(spec.arch);
    for (const auto& [path, content] : spec.files) {
        digest.update(std::string_view("\0", 1));
        digest.update(path);
        digest.update(std::string_view("\0", 1));
        digest.update(content);
    }
    return digest.hexdigest();
}

// Publishes a package under its key in one rename, so that test processes building the
// same spec at once never see half a file; the first one's copy stays.
void keep_in_store(const fs::path& entry, const fs::path& package) {
    fs::create_directories(entry.parent_path());
    const fs::path staging = entry.string() + ".tmp-" + std::to_string(::getpid());
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    fs::create_directories(staging);
    fs::copy_file(package, staging / package.filename());
    fs::rename(staging, entry, ignored);
    fs::remove_all(staging, ignored);
}

// Builds the chosen specs below top, two rpmbuild runs at once.
void run_rpmbuild(const fs::path& top, const std::vector<RpmSpec>& specs,
                  const std::vector<std::size_t>& chosen) {
    std::string list;
    for (std::size_t i : chosen) {
        const RpmSpec& spec = specs[i];
        const fs::path sources = top / ("SOURCES-" + std::to_string(i));
        fs::create_directories(sources);
        int index = 0;
        for (const auto& [path, content] : spec.files)
            write_file(sources / ("file" + std::to_string(index++)), content);
        const fs::path spec_file = top / "SPECS" / (std::to_string(i) + "-" + spec.name + ".spec");
        write_file(spec_file, spec_text(spec));
        list += spec_file.string() + " " + sources.string();
        if (spec.arch != "noarch") list += " " + spec.arch;
        list += "\n";
    }
    write_file(top / "list", list);
    // rpmbuild creates the tree's folders as it starts; runs started together race on
    // that, so the folders are made first.
    for (const char* folder : {"BUILD", "BUILDROOT", "RPMS", "SRPMS"})
        fs::create_directories(top / folder);
    std::string line = kRpmbuildLine;
    line.replace(line.find("%TOP%"), 5, top.string());
    // Idle rpmbuild worker threads spin unless told to wait passively, which makes
    // parallel builds many times slower. Two runs at a time: with more, a fixture of
    // forty packages is ready no sooner, as rpmbuild's many short programs then start
    // and end in each other's way, and it costs two and a half times the processor time.
    shell("cd '" + top.string() + "' && OMP_WAIT_POLICY=passive xargs -P 2 -L 1 sh -c '" + line +
          "' < list");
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
    const std::optional<fs::path> store = package_store();
    std::vector<fs::path> built;
    std::vector<std::string> keys;
    for (const RpmSpec& spec : specs) {
        built.push_back(top / "RPMS" / spec.arch / spec.file_name());
        keys.push_back(store ? spec_key(spec) : std::string());
    }
    const auto stored = [&](std::size_t i) { return *store / keys[i] / specs[i].file_name(); };
    const auto find_missing = [&] {
        std::vector<std::size_t> missing;
        for (std::size_t i = 0; i < specs.size(); ++i)
            if (!store || !fs::exists(stored(i))) missing.push_back(i);
        return missing;
    };
    std::vector<std::size_t> missing = find_missing();
    // Test processes that ctest starts together often want the same packages: each one
    // missing is locked, in one order against deadlocks, and built by the first process
    // that holds it; the others then find it in the store.
    std::vector<FileLock> locks;
    if (store && !missing.empty()) {
        std::set<std::string> wanted;
        for (std::size_t i : missing) wanted.insert(keys[i]);
        fs::create_directories(*store);
        for (const std::string& key : wanted) locks.emplace_back(*store / (key + ".lock"));
        missing = find_missing();
    }
    if (!missing.empty()) run_rpmbuild(top, specs, missing);
    for (std::size_t i : missing) {
        if (!fs::exists(built[i]))
            throw std::runtime_error("rpmbuild made no " + built[i].string());
        if (store) keep_in_store(*store / keys[i], built[i]);
    }
    // A copy, not a link: a test may damage its package on purpose.
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (!store || std::find(missing.begin(), missing.end(), i) != missing.end()) continue;
        fs::create_directories(built[i].parent_path());
        fs::copy_file(stored(i), built[i], fs::copy_options::overwrite_existing);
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
