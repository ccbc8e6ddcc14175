/*
 * Builds throwaway yum and yumdownloader shell scripts in a temporary folder that the private
 * constructor puts first on PATH, with STAND_IN_DIR naming that folder. Each factory writes its
 * own pair of scripts, plus any list files they read. The scripts write what they saw into files
 * there, such as runs, group or makecache-ended. The const readers parse those files back, so they
 * are only meaningful after the code under test has run the scripts.
 */
#include "download_stand_ins.hpp"

#include <sys/stat.h>
#include <filesystem>

#include <cstdlib>

#include "vorn/runtime/text.hpp"

namespace vorn::testing_support {

namespace {
void write_script(const std::filesystem::path& path, const std::string& body) {
    // The shebang lets the scripts be run directly, and the chmod to 0755 makes them executable so
    // a PATH lookup can find them.
    testkit::write_file(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}
}  // namespace

DownloadStandIns::DownloadStandIns() : dir_(std::make_unique<testkit::TempDir>()) {
    const std::string path = (*dir_ / "bin").string() + ":" + std::getenv("PATH");
    ::setenv("PATH", path.c_str(), 1);
    ::setenv("STAND_IN_DIR", dir_->str().c_str(), 1);
    // The runs log starts empty, so downloader_runs() gives an empty list when no yumdownloader
    // ran.
    testkit::write_file(*dir_ / "runs", "");
}

DownloadStandIns DownloadStandIns::with_dnf() {
    DownloadStandIns stand_ins;
    const auto bin = *stand_ins.dir_ / "bin";
    // "yum install yum-utils": the download tool is already there.
    write_script(bin / "yum", R"(if [ "$1" = install ]; then exit 0; fi
exec dnf -q --releasever=1 --setopt=skip_if_unavailable=False "$@"
)");
    write_script(bin / "yumdownloader", R"(echo "$*" >> "$STAND_IN_DIR/runs"
exec dnf -q --releasever=1 download "$@"
)");
    return stand_ins;
}

DownloadStandIns DownloadStandIns::scripted(const std::vector<std::string>& failing_names,
                                            const std::vector<std::string>& silent_names) {
    DownloadStandIns stand_ins;
    // Each list gets a trailing newline. The script wraps the cat output, which loses trailing
    // newlines, in newlines, so a pattern like *"$nl$arg$nl"* matches whole lines only. For
    // example, the list a,b becomes "\na\nb\n", which matches "a" but not "ab".
    testkit::write_file(*stand_ins.dir_ / "failing", runtime::join(failing_names, "\n") + "\n");
    testkit::write_file(*stand_ins.dir_ / "silent", runtime::join(silent_names, "\n") + "\n");
    const auto bin = *stand_ins.dir_ / "bin";
    write_script(bin / "yum", "exit 0\n");
    // The lists are read once per run and matched by the shell itself: a program per
    // name made the bisection runs of eighty packages cost seconds each.
    write_script(bin / "yumdownloader", R"(echo "$*" >> "$STAND_IN_DIR/runs"
nl='
'
failing=$nl$(cat "$STAND_IN_DIR/failing")$nl
silent=$nl$(cat "$STAND_IN_DIR/silent")$nl
dest=
for arg in "$@"; do
    case "$arg" in --destdir=*) dest=${arg#--destdir=} ;; esac
done
for arg in "$@"; do
    case "$arg" in --destdir=*|--) continue ;; esac
    case "$failing" in *"$nl$arg$nl"*) echo "No package $arg available."; exit 1 ;; esac
done
for arg in "$@"; do
    case "$arg" in --destdir=*|--) continue ;; esac
    case "$silent" in *"$nl$arg$nl"*) ;; *) echo "$arg" > "$dest/$arg.rpm" ;; esac
done
)");
    return stand_ins;
}

DownloadStandIns DownloadStandIns::signalling(const std::string& signal_name) {
    DownloadStandIns stand_ins;
    const auto bin = *stand_ins.dir_ / "bin";
    // The signalling downloader stores its own id and its background helper's id in group, and
    // signals its parent. It then execs sleep, so the recorded id stays that of the still-running
    // process.
    write_script(bin / "yum", "exit 0\n");
    // A second process in the downloader's group, as a real download has helpers.
    write_script(bin / "yumdownloader",
                 "echo \"$*\" >> \"$STAND_IN_DIR/runs\"\nsleep 30 &\n"
                 "echo \"$$ $!\" > \"$STAND_IN_DIR/group\"\nkill -s " +
                     signal_name + " $PPID\nexec sleep 30\n");
    return stand_ins;
}

DownloadStandIns DownloadStandIns::yum_install_signalling(const std::string& signal_name) {
    DownloadStandIns stand_ins;
    const auto bin = *stand_ins.dir_ / "bin";
    // The TERM trap is set before the parent is signalled. "wait" on a background sleep lets the
    // trap run as soon as TERM arrives, instead of after 30 seconds.
    write_script(bin / "yum",
                 "if [ \"$1\" != install ]; then exit 0; fi\n"
                 "trap 'echo TERM > \"$STAND_IN_DIR/yum-ended\"; exit 1' TERM\n"
                 "kill -s " +
                     signal_name + " $PPID\nsleep 30 &\nwait\n");
    write_script(bin / "yumdownloader", "exit 0\n");
    return stand_ins;
}

DownloadStandIns DownloadStandIns::makecache_signalling(
    const std::vector<std::string>& signal_names) {
    // Starting from scripted with empty lists makes every download succeed.
    DownloadStandIns stand_ins = scripted({}, {});
    testkit::write_file(*stand_ins.dir_ / "makecache-signals",
                        runtime::join(signal_names, "\n") + "\n");
    testkit::write_file(*stand_ins.dir_ / "makecache-runs", "");
    testkit::write_file(*stand_ins.dir_ / "makecache-processes", "");
    testkit::write_file(*stand_ins.dir_ / "makecache-ended", "");
    // The trap comes after the helper's start: a forked shell keeps the trap's handler until
    // it runs sleep, and a TERM it met there would be lost.
    write_script(*stand_ins.dir_ / "bin" / "yum", R"(if [ "$1" != makecache ]; then exit 0; fi
echo run >> "$STAND_IN_DIR/makecache-runs"
run=$(wc -l < "$STAND_IN_DIR/makecache-runs")
signal=$(sed -n "${run}p" "$STAND_IN_DIR/makecache-signals")
if [ -z "$signal" ]; then exit 0; fi
sleep 15 &
trap 'echo TERM >> "$STAND_IN_DIR/makecache-ended"; exit 1' TERM
echo "$$ $!" >> "$STAND_IN_DIR/makecache-processes"
kill -s "$signal" $PPID
wait
)");
    return stand_ins;
}

std::vector<std::string> DownloadStandIns::makecache_endings() const {
    return runtime::splitlines(testkit::read_file(*dir_ / "makecache-ended"));
}

std::vector<pid_t> DownloadStandIns::makecache_processes() const {
    std::vector<pid_t> ids;
    // Each slow makecache run appended two ids, its shell's and its helper's, and all of them are
    // collected here.
    for (const auto& id : runtime::split(testkit::read_file(*dir_ / "makecache-processes")))
        ids.push_back(std::stoi(id));
    return ids;
}

std::string DownloadStandIns::yum_ended() const {
    const auto path = *dir_ / "yum-ended";
    // Gives an empty string while yum has not yet recorded the TERM that ended it.
    return std::filesystem::exists(path) ? runtime::strip(testkit::read_file(path)) : "";
}

std::pair<pid_t, pid_t> DownloadStandIns::downloader_group() const {
    const auto ids = runtime::split(runtime::strip(testkit::read_file(*dir_ / "group")), " ");
    // The group file must already exist. at() throws when fewer than two ids were written.
    return {std::stoi(ids.at(0)), std::stoi(ids.at(1))};
}

std::vector<std::string> DownloadStandIns::downloader_runs() const {
    // One line per yumdownloader call, holding that call's arguments.
    return runtime::splitlines(testkit::read_file(*dir_ / "runs"));
}

}  // namespace vorn::testing_support
