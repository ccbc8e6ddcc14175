// Fetch, verification and unpacking of one repository's metadata (default 20,000
// packages) served on 127.0.0.1, through DestDatabaseOperate against a shell script
// running wget, sha256sum and bzip2 -d on the same files, printed as a ratio
// (store time / script time). Needs rpmbuild, createrepo_c, wget and python3.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "vorn/migration_audit/component/command.hpp"
#include "vorn/migration_audit/datastruct/target_record_access.hpp"

namespace fs = std::filesystem;
using vorn::command::Command;

namespace {

// The directory is passed as $0 to sh -c, so cd "$0" enters it without pasting the path into the
// command text; any non-zero exit throws with the line.
void sh(const fs::path& dir, const std::string& line) {
    const auto run =
        Command::run_single_cmd_status({"sh", "-c", "cd \"$0\" && " + line, dir.string()});
    if (run.returncode != 0) throw std::runtime_error("failed: " + line);
}

// Binding to port 0 on loopback lets the kernel pick an unused port, which getsockname reads back
// before the socket is closed; the HTTP server binds it later.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A repository of `count` package files, all copies (hard links) of one tiny RPM.
void make_repository(const fs::path& work, int count) {
    // The spec builds one noarch package holding a single data file; defining __os_install_post as
    // nil turns off rpmbuild's post-install processing.
    std::ofstream(work / "bench.spec")
        << "Name: bench\nVersion: 1.0\nRelease: 1\nSummary: bench\nLicense: MIT\n"
           "BuildArch: noarch\n%description\nbench\n%install\n"
           "mkdir -p %{buildroot}/usr/share/bench\n"
           "echo bench > %{buildroot}/usr/share/bench/data\n"
           "%files\n/usr/share/bench\n";
    sh(work,
       "rpmbuild -bb --quiet --define \"_topdir $PWD/top\" --define '__os_install_post %{nil}' "
       "bench.spec "
       ">/dev/null 2>&1");
    fs::create_directories(work / "repo");
    // Each repository entry is a hard link to the one built RPM, named bench-0.rpm to
    // bench-(count-1).rpm, so the files take almost no extra disk space.
    sh(work,
       "i=0; while [ $i -lt " + std::to_string(count) +
           " ]; do ln top/RPMS/noarch/bench-1.0-1.noarch.rpm repo/bench-$i.rpm; i=$((i+1)); done");
    // createrepo_c writes the repodata folder, including the repomd.xml and the sqlite databases
    // the script looks for.
    sh(work / "repo", "createrepo_c -q --workers 4 . >/dev/null");
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int packages = argc > 1 ? std::atoi(argv[1]) : 20000;
    char pattern[] = "/tmp/vorn-bench-XXXXXX";
    const fs::path work = ::mkdtemp(pattern);
    make_repository(work, packages);

    const int port = free_port();
    const pid_t server = ::fork();
    if (server == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        ::execl("/usr/bin/python3", "python3", "-m", "http.server", std::to_string(port).c_str(),
                "--bind", "127.0.0.1", "--directory", work.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The server gets one second to start listening before the first request.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/repo";

    // The same work by hand: index, then each database fetched, checked and unpacked.
    const std::string script =
        "set -e; wget -q " + address +
        "/repodata/repomd.xml -O repomd.xml; "
        "for href in $(grep -o 'href=\"[^\"]*\\(primary\\|filelists\\).sqlite[^\"]*\"' repomd.xml "
        "| cut -d'\"' -f2); do "
        "f=$(basename $href); wget -q " +
        address +
        "/$href -O $f; sha256sum $f | cut -c1-64 | grep -q \"^${f%%-*}\"; bzip2 -d $f; done";
    // Each side runs once to warm the server and the page cache, then once timed.
    const auto run_script = [&] {
        // Each run starts in an empty folder, so wget and bzip2 -d find no files left from the
        // previous run.
        fs::remove_all(work / "script");
        fs::create_directories(work / "script");
        const auto start = std::chrono::steady_clock::now();
        // Under set -e, a digest whose first 64 characters do not match the file name's part
        // before its first dash makes grep -q fail and the script stop, which makes sh throw.
        sh(work / "script", script);
        return seconds_since(start);
    };
    // One store object and one target folder serve both add_source calls, so the timed call starts
    // from what the warm-up call left there.
    vorn::target_record_access::DestDatabaseOperate store;
    const auto run_store = [&] {
        const auto start = std::chrono::steady_clock::now();
        store.add_source(address, (work / "store").string());
        return seconds_since(start);
    };
    run_script();
    run_store();
    const double script_seconds = run_script();
    const double store_seconds = run_store();
    // The primary databases are counted after the timing; the exit status depends on this count.
    const auto found = store.find_file_by_suffix("primary.sqlite").size();

    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    // The server is stopped and reaped before the folder it serves is deleted.
    fs::remove_all(work);

    // A ratio above 1 means the store took longer than the script.
    std::printf(
        "packages: %d\nprimary databases found: %zu\nshell script: %.3f s\nstore: %.3f s\n"
        "ratio store/script: %.2f\n",
        packages, found, script_seconds, store_seconds, store_seconds / script_seconds);
    // The run counts as failed unless exactly one primary database was found.
    return found == 1 ? 0 : 1;
}
