// Version comparison rate: compare_version on 1,000,000 pairs of parsed versions (long
// digit runs, text parts, epochs and releases mixed), printed as comparisons per second.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vorn/migration_audit/pkg_scan/analysers/binpkg_needs_scanner.hpp"

int main(int argc, char** argv) {
    const long pairs = argc > 1 ? std::atol(argv[1]) : 1000000;
    using vorn::binpkg_needs_scanner::BinpkgNeedsScanner;
    using vorn::runtime::VersionMap;
    BinpkgNeedsScanner scanner;
    const char* texts[] = {"1:2.3.4-5.el7",
                           "2.3.4-5.el7_9.1",
                           "2.3.10-1",
                           "0:2.3.4-5.el7",
                           "20240101.1-3",
                           "1.0~rc1-1",
                           "4.18.0-513.24.1.el8_9",
                           "12345678901234567890.1-1",
                           "1.2a-1",
                           "1.2.b-2"};
    const char* symbols[] = {">=", ">", "<=", "<", "="};
    std::vector<VersionMap> versions;
    // All ten strings are parsed before the clock starts, so only compare_version is timed.
    for (const char* text : texts) versions.push_back(scanner.parse_version(text));
    const std::size_t n = versions.size();

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    long satisfied = 0;
    for (long i = 0; i < pairs; ++i) {
        // The target cycles with i % n and the source changes every n pairs, so all 100 ordered
        // pairs repeat every 100 iterations. Because n = 10 is a multiple of 5, each target always
        // meets the same operator; i = 23 gives target versions[3], source versions[2] and "<".
        const auto& target = versions[static_cast<std::size_t>(i) % n];
        const auto& src = versions[static_cast<std::size_t>(i / n) % n];
        // The count of satisfied comparisons is printed, so the loop's results are used.
        satisfied += scanner.compare_version(target, symbols[i % 5], src) ? 1 : 0;
    }
    const double seconds = std::chrono::duration<double>(clock::now() - start).count();
    std::printf("pairs: %ld\nsatisfied: %ld\ntime: %.3f s\nrate: %.0f comparisons/s\n", pairs,
                satisfied, seconds, pairs / seconds);
    return 0;
}
