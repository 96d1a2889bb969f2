// Stand-in for the main processor's system-configuration library: the host's
// local time, or the fixed clock of BRONDELS_CLOCK.
#include "platform/ee/scf.h"

#include <ctime>

#include "platform/host/Settings.h"

namespace {

unsigned char Bcd(int value) {
    return static_cast<unsigned char>(((value / 10) % 10) << 4 | (value % 10));
}

} // namespace

int sceScfGetLocalTimefromRTC(sceCdCLOCK* rtc) {
    if (!rtc) return 0;
    const platform::Settings& s = platform::GetSettings();
    int year = s.clockYear, month = s.clockMonth, day = s.clockDay;
    int hour = s.clockHour, minute = s.clockMinute, second = s.clockSecond;
    if (!s.clockFixed) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        year = local.tm_year + 1900;
        month = local.tm_mon + 1;
        day = local.tm_mday;
        hour = local.tm_hour;
        minute = local.tm_min;
        // A leap second shows as the minute's last.
        second = local.tm_sec > 59 ? 59 : local.tm_sec;
    }
    rtc->stat = 0;
    rtc->pad = 0;
    rtc->second = Bcd(second);
    rtc->minute = Bcd(minute);
    rtc->hour = Bcd(hour);
    rtc->day = Bcd(day);
    rtc->month = Bcd(month);
    // The console's clock holds two digits of the year from 2000.
    rtc->year = Bcd(year >= 2000 ? year - 2000 : 0);
    return 1;
}

int sceScfGetTimeNotation() {
    return platform::GetSettings().clockTwelveHour ? 1 : 0;
}
