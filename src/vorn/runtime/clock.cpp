#include "vorn/runtime/clock.hpp"

#include <chrono>
#include <cmath>
#include <ctime>

namespace vorn::runtime {

double wall_clock_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double elapsed_seconds_since(double start) {
    return std::round((wall_clock_seconds() - start) * 1000.0) / 1000.0;
}

std::string local_time_text(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[128];
    const std::size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

}  // namespace vorn::runtime
