// The packaged `vorn` against the development build: its size (the stripped static
// executable against the development launcher with all its shared libraries) and the
// start-up time of `vorn --help`, averaged over runs, printed as ratios.
// Usage: bench_package [runs] [packaged vorn]   (default: 50 runs; the release build's
// vorn, stripped into a temporary file as the package holds it)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "vorn/migration_audit/component/command.hpp"

namespace fs = std::filesystem;

namespace {

double seconds_per_help(const std::string& vorn, int runs) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    for (int i = 0; i < runs; ++i) vorn::command::Command::run_single_cmd({vorn, "--help"});
    return std::chrono::duration<double>(clock::now() - start).count() / runs;
}

std::uintmax_t development_size() {
    std::uintmax_t size = fs::file_size(VORN_DEVELOPMENT);
    for (const auto& entry : fs::directory_iterator(VORN_DEVELOPMENT_LIBRARIES)) {
        if (entry.path().extension() == ".so") size += entry.file_size();
    }
    return size;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 50;
    std::string packaged = argc > 2 ? argv[2] : "";
    const fs::path stripped =
        fs::temp_directory_path() / ("bench_package_vorn." + std::to_string(::getpid()));
    if (packaged.empty()) {
        vorn::command::Command::run_single_cmd({"strip", "-o", stripped.string(), VORN_RELEASE});
        packaged = stripped.string();
    }
    const double packaged_mib = static_cast<double>(fs::file_size(packaged)) / (1 << 20);
    const double development_mib = static_cast<double>(development_size()) / (1 << 20);
    seconds_per_help(packaged, 2);  // warm the page cache for both
    seconds_per_help(VORN_DEVELOPMENT, 2);
    const double packaged_ms = seconds_per_help(packaged, runs) * 1000;
    const double development_ms = seconds_per_help(VORN_DEVELOPMENT, runs) * 1000;
    fs::remove(stripped);

    // The build tree keeps debug data in both; the package holds the stripped executable.
    const double release_mib = static_cast<double>(fs::file_size(VORN_RELEASE)) / (1 << 20);
    std::printf(
        "packaged vorn: %.1f MiB\nrelease vorn with debug data: %.1f MiB\n"
        "development launcher and libraries with debug data: %.1f MiB\n"
        "ratio size packaged/development: %.2f\n"
        "ratio size release/development, both with debug data: %.2f\n",
        packaged_mib, release_mib, development_mib, packaged_mib / development_mib,
        release_mib / development_mib);
    std::printf(
        "vorn --help, %d runs: packaged %.2f ms, development %.2f ms\n"
        "ratio start-up packaged/development: %.2f\n",
        runs, packaged_ms, development_ms, packaged_ms / development_ms);
    return 0;
}
