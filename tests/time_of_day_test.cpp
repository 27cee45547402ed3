// The machine's clock: the time of day the hosts take from their options (--time, the page's
// fixed time), and the fixed clock that steps only when told to.
#include "platform/time_of_day.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(TimeOfDay, ParsesTheHostsTimesOfDay) {
    struct Case {
        const char* text;
        std::optional<int> seconds;
    };
    const Case cases[] = {
        {"00:00:00", 0},
        {"10:10:40", 10 * 3600 + 10 * 60 + 40},
        {"23:59:59", 86399},
        {"9:5:7", 9 * 3600 + 5 * 60 + 7},
        {"24:00:00", std::nullopt},
        {"12:60:00", std::nullopt},
        {"12:00:60", std::nullopt},
        {"-1:00:00", std::nullopt},
        {"12:00", std::nullopt},
        {"12:00:00x", std::nullopt},
        {"noon", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::parse_time_of_day(c.text), c.seconds) << '"' << c.text << '"';
}

TEST(TimeOfDay, AFixedClockStepsOnlyWhenTold) {
    platform::TimeOfDay clock;
    clock.set_fixed(23, 59, 58);
    EXPECT_TRUE(clock.fixed());
    EXPECT_EQ(clock.milliseconds_to_next_second(), 0);
    clock.advance(3);
    const platform::LocalTime now = clock.now();
    EXPECT_EQ(std::to_string(now.hour) + ":" + std::to_string(now.minute) + ":" +
                  std::to_string(now.second),
              "0:0:1")
        << "round midnight";
    clock.advance(-2);
    EXPECT_EQ(clock.now().second, 59) << "and back";
}

}  // namespace
