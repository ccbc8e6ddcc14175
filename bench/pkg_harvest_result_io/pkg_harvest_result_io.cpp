// Loads and saves a collection result of 1,500 packages and 200,000 files, and compares
// the time with python3's json.load and json.dump (same indent) on the same file; then
// prints the memory of reading it against the file's size.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/reading_memory.hpp"
#include "vorn/migration_audit/datastruct/pkg_harvest_record.hpp"
#include "vorn/migration_audit/tool/utils.hpp"

namespace {

using vorn::pkg_harvest_record::PkgHarvestMap;
using vorn::pkg_harvest_record::PkgHarvestRecord;
using Clock = std::chrono::steady_clock;

constexpr int kPackages = 1500;
constexpr int kFiles = 200000;
// Each side runs kRounds times and main keeps the smallest time of each, so one slow run on a busy
// machine does not decide the result.
constexpr int kRounds = 3;

// The name is both the map key and the target of the requires built in generate; for example i =
// 20 gives "package20-1.3-3.el7.x86_64", since 20 % 17 = 3.
std::string package_name(int i) {
    return "package" + std::to_string(i) + "-1." + std::to_string(i % 17) + "-3.el7.x86_64";
}

// Packages of uneven size, as on a real server: a few large ones and many small ones.
PkgHarvestMap generate() {
    PkgHarvestMap records;
    // files_left counts down so that the shares of all packages add up to exactly kFiles.
    int files_left = kFiles;
    for (int i = 0; i < kPackages; ++i) {
        const std::string name = package_name(i);
        auto& record = records.insert_or_assign(name, PkgHarvestRecord(name));
        record.add_pkg_info(
            vorn::runtime::Json{{"Name", "package" + std::to_string(i)},
                                {"Epoch", "(none)"},
                                {"Version", "1." + std::to_string(i % 17)},
                                {"Release", "3.el7"},
                                {"Architecture", "x86_64"},
                                {"Summary", "Generated package number " + std::to_string(i)}});
        // Every 50th package (30 of the 1,500) takes 1,500 files and each other one 83, capped by
        // what is left; the last takes the remainder. Worked through: 30 × 1,500 + 1,469 × 83 =
        // 166,927, so package 1499 gets 33,073 files.
        const int share =
            i == kPackages - 1 ? files_left : std::min(files_left, i % 50 == 0 ? 1500 : 83);
        files_left -= share;
        std::vector<std::string> files;
        // The paths spread over nine sub folders by f % 9, so each large package repeats long
        // common prefixes.
        for (int f = 0; f < share; ++f) {
            files.push_back("/usr/share/package" + std::to_string(i) + "/sub" +
                            std::to_string(f % 9) + "/file-" + std::to_string(f) + ".dat");
        }
        record.add_files(files);
        record.add_binpkg_offers({"package" + std::to_string(i) + " = 1.0-3.el7",
                                  "config(package" + std::to_string(i) + ")"});
        // Twelve requires per package, on libraries numbered modulo 300 and naming packages modulo
        // kPackages, so the last packages wrap around; i = 1495 and r = 10 give lib5.so.1()(64bit)
        // from package_name(5).
        for (int r = 0; r < 12; ++r) {
            record.add_rpm_requires("lib" + std::to_string((i + r) % 300) + ".so.1()(64bit)",
                                    package_name((i + r) % kPackages));
        }
        record.collect_require_pkg();
    }
    return records;
}

// Load and save are timed as one span, matching the python script, which times json.load and
// json.dump together; generating the input stays outside.
double run_ours(const std::string& input, const std::string& output) {
    const auto start = Clock::now();
    const PkgHarvestMap loaded = PkgHarvestRecord::load(input);
    vorn::utils::save_data_to_json_file(output, vorn::pkg_harvest_record::to_json(loaded));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The script measures itself with perf_counter, so interpreter startup and popen are not counted;
// its only output line is that number, read with fgets and parsed by stod.
double run_python(const std::string& input, const std::string& output) {
    const std::string script =
        "import json, sys, time\n"
        "start = time.perf_counter()\n"
        "with open(sys.argv[1]) as f: data = json.load(f)\n"
        "with open(sys.argv[2], \"w\") as f: json.dump(data, f, indent=4)\n"
        "print(time.perf_counter() - start)\n";
    const std::string command = "python3 -c '" + script + "' '" + input + "' '" + output + "'";
    // pclose as the deleter closes the pipe and waits for python3 when the function leaves, also
    // when it throws.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot start python3");
    char buffer[64] = {};
    if (!fgets(buffer, sizeof buffer, pipe.get()))
        throw std::runtime_error("python3 printed nothing");
    return std::stod(buffer);
}

}  // namespace

int main(int argc, char** argv) {
    // When is_reading_child reports true, main returns the status it filled in and runs none of
    // the benchmark.
    if (int status = 0; vorn::bench::is_reading_child(argc, argv, status)) return status;
    // mkdtemp replaces the XXXXXX in place, so dir_template then holds the path of the folder it
    // created.
    char dir_template[] = "/tmp/vorn-bench-XXXXXX";
    if (!mkdtemp(dir_template)) return 1;
    const std::filesystem::path dir(dir_template);
    const std::string input = (dir / "pkg_harvest_result.json").string();
    vorn::utils::save_data_to_json_file(input, vorn::pkg_harvest_record::to_json(generate()));

    // 1e9 is a starting value that the first round's time always undercuts in std::min.
    double ours = 1e9, python = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        ours = std::min(ours, run_ours(input, (dir / "ours.json").string()));
        python = std::min(python, run_python(input, (dir / "python.json").string()));
    }
    // The size is shown in whole MiB, rounded down by integer division.
    std::cout << "pkg_harvest_result.json: " << kPackages << " packages, " << kFiles << " files, "
              << std::filesystem::file_size(input) / (1024 * 1024) << " MiB\n"
              << "load + save, best of " << kRounds << ": vorn " << ours << " s, python3 json "
              << python << " s\n"
              << "ratio vorn / python3: " << ours / python << std::endl;
    vorn::bench::print_reading_memory(input);
    // The folder is removed only after print_reading_memory, which reads the input file.
    std::filesystem::remove_all(dir);
    return 0;
}
