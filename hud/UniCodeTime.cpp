// The text manager's time and date strings. Out buffers hold 32 bytes.
#include <cmath>
#include <cstdio>

#include "hud/UniCode.h"

namespace {

// Turns a count of seconds, or a date packed as decimal digits, into display text in a buffer the
// caller owns. Both time functions pass their input through Seconds first, so the integer
// conversions after it see a finite, bounded value. A null out pointer makes each function return
// without writing.
constexpr std::size_t kOut = 32;

// Seconds as the strings take them: negative or not finite is 0, and no
// more than can be written.
float Seconds(float t) {
    if (!std::isfinite(t) || t < 0.0f) return 0.0f;
    // The cap keeps the later float-to-int conversions in range: 3.6e8 seconds is 6,000,000
    // minutes or 100,000 hours.
    return t > 3.6e8f ? 3.6e8f : t;
}

} // namespace

void UniCode::CreateTimeString(float seconds, char* out, bool showZero) {
    if (!out) return;
    const float t = Seconds(seconds);
    if (t == 0.0f && !showZero) {
        std::snprintf(out, kOut, "-:-.-");
        return;
    }
    const int minutes = static_cast<int>(t / 60.0f);
    const float rest = t - static_cast<float>(minutes) * 60.0f;
    const int whole = static_cast<int>(rest);
    // Each part is cut, not rounded: 75.5 seconds leaves 1 minute, 15 whole seconds and 50
    // hundredths, written 01:15.50.
    const int hundredths = static_cast<int>((rest - static_cast<float>(whole)) / 0.01f);
    std::snprintf(out, kOut, "%.2d:%.2d.%.2d", minutes, whole, hundredths);
}

void UniCode::CreateHourlyTimeString(float seconds, char* out, bool showZero, bool twelveHour) {
    if (!out) return;
    const float t = Seconds(seconds);
    if (t == 0.0f && !showZero) {
        std::snprintf(out, kOut, "-:-:-");
        return;
    }
    int hours = static_cast<int>(t / 3600.0f);
    const float rest = t - static_cast<float>(hours) * 3600.0f;
    const int minutes = static_cast<int>(rest / 60.0f);
    const int whole = static_cast<int>(rest - static_cast<float>(minutes) * 60.0f);
    if (!twelveHour) {
        std::snprintf(out, kOut, "%.2d:%.2d:%.2d", hours, minutes, whole);
        return;
    }
    // Taken before the hour is folded, since 13 becomes 1 and 0 becomes 12.
    const bool pm = hours >= 12;
    if (hours > 12) hours -= 12;
    if (hours == 0) hours = 12;
    if (hours >= 10)
        std::snprintf(out, kOut, pm ? "%.2d:%.2dPM" : "%.2d:%.2dAM", hours, minutes);
    else
        std::snprintf(out, kOut, pm ? "%.1d:%.2dPM" : "%.1d:%.2dAM", hours, minutes);
}

void UniCode::CreateDateString(unsigned int date, char* out) {
    if (!out) return;
    // 20240315 splits into 2024, 3 and 15, written 03/15/2024.
    const unsigned int year = date / 10000, month = date / 100 % 100, day = date % 100;
    std::snprintf(out, kOut, "%.2u/%.2u/%.4u", month, day, year);
}
