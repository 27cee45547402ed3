/*
 * Keeps a wall clock that is either the system's local time or a stored count of seconds since
 * midnight. The fixed_ flag picks the source for both queries, while set_fixed and advance keep
 * the stored count within one day.
 */
#include "platform/time_of_day.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace platform {

namespace {
constexpr int64_t seconds_per_day = 24 * 3600;
}

std::optional<int> parse_time_of_day(std::string_view text) {
    const std::string terminated(text);
    int h = 0, m = 0, s = 0;
    char tail = 0;
    // The %c must find nothing: "12:30:00x" converts four items instead of three and is refused.
    if (std::sscanf(terminated.c_str(), "%d:%d:%d%c", &h, &m, &s, &tail) != 3) return std::nullopt;
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return std::nullopt;
    return h * 3600 + m * 60 + s;
}

void TimeOfDay::set_fixed(int hour, int minute, int second) {
    fixed_ = true;
    fixed_seconds_ = (int64_t{hour} * 3600 + minute * 60 + second) % seconds_per_day;
}

void TimeOfDay::advance(int seconds) {
    // The second modulo handles steps back: 0 and -1 give 86399.
    fixed_seconds_ =
        ((fixed_seconds_ + seconds) % seconds_per_day + seconds_per_day) % seconds_per_day;
}

LocalTime TimeOfDay::now() const {
    if (fixed_) {
        const auto s = static_cast<int>(fixed_seconds_);
        return {s / 3600, s / 60 % 60, s % 60};
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec};
}

int TimeOfDay::milliseconds_to_next_second() const {
    if (fixed_) return 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return 1000 - static_cast<int>(now.tv_nsec / 1000000);
}

}  // namespace platform
