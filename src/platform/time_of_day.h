// The machine's clock: the real local time in the players, a fixed time that only steps when
// told to in tests and scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

struct LocalTime {
    int hour;
    int minute;
    int second;
};

// "HH:MM:SS" (24-hour) as seconds since midnight; nothing when it is no time of day.
std::optional<int> parse_time_of_day(std::string_view text);

class TimeOfDay {
  public:
    void reset() {
        fixed_ = false;
        fixed_seconds_ = 12 * 3600;
    }
    void set_fixed(int hour, int minute, int second);
    void advance(int seconds);
    bool fixed() const { return fixed_; }

    LocalTime now() const;
    // Milliseconds until the second changes (0 for a fixed clock: it never changes by itself).
    int milliseconds_to_next_second() const;

  private:
    bool fixed_ = false;
    int64_t fixed_seconds_ = 12 * 3600;
};

}  // namespace platform
