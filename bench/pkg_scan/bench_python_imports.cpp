// Import extraction rate: reading and parsing the 1,000 largest .py files under
// /usr/lib/python3 (or the folder given), printed as files and megabytes per second. The
// standard-library filter is left out: it reads an installed list this benchmark must not
// need.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "vorn/migration_audit/pkg_scan/analysers/script_usage_scanner.hpp"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path root = argc > 1 ? argv[1] : "/usr/lib/python3";
    const std::size_t wanted = argc > 2 ? static_cast<std::size_t>(std::atol(argv[2])) : 1000;
    std::vector<std::pair<std::uintmax_t, std::string>> files;
    for (const auto& entry :
         fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied)) {
        if (entry.is_regular_file() && entry.path().extension() == ".py") {
            files.emplace_back(entry.file_size(), entry.path().string());
        }
    }
    std::sort(files.rbegin(), files.rend());
    if (files.size() > wanted) files.resize(wanted);

    using vorn::script_usage_scanner::PythonImport;
    PythonImport python_import;
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    std::uintmax_t bytes = 0;
    std::size_t names = 0;
    for (const auto& [size, path] : files) {
        bytes += size;
        try {
            names +=
                python_import.get_raw_imports(PythonImport::get_contents_list(path), path).size();
        } catch (const std::exception&) {
            // An undecodable file is skipped here as get_imports would skip it.
        }
    }
    const double seconds = std::chrono::duration<double>(clock::now() - start).count();
    std::printf(
        "files: %zu\nbytes: %ju\nimport names: %zu\ntime: %.3f s\nrate: %.1f files/s, %.2f MB/s\n",
        files.size(), bytes, names, seconds, files.size() / seconds, bytes / seconds / 1e6);
    return 0;
}
