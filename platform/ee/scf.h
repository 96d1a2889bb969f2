// Stand-in for the main processor's system-configuration library: the
// console's local clock and its time notation.
#pragma once

// The console clock's record: every field but stat and pad is binary-coded
// decimal; the year counts from 2000.
struct sceCdCLOCK {
    unsigned char stat;
    unsigned char second;
    unsigned char minute;
    unsigned char hour;
    unsigned char pad;
    unsigned char day;
    unsigned char month;
    unsigned char year;
};

// Fills the record with the local date and time of day; returns 1.
int sceScfGetLocalTimefromRTC(sceCdCLOCK* rtc);
// 0: 24-hour notation, 1: 12-hour notation.
int sceScfGetTimeNotation();
