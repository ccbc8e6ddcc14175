#pragma once
// Wall-clock readings the way the result files record them: seconds since the epoch with
// fractions, elapsed seconds to the millisecond, local time in strftime form.
#include <string>

namespace vorn::runtime {

// Seconds since the epoch, with fractions.
double wall_clock_seconds();

// Seconds from start (a wall_clock_seconds reading) until now, to the nearest thousandth.
double elapsed_seconds_since(double start);

// The current local time in strftime form, for example "%Y%m%d%H%M%S".
std::string local_time_text(const char* format);

}  // namespace vorn::runtime
