// Interface identifiers of the audio library's interfaces. An id is a record
// of one unsigned 32-bit value compared by value; every operation that takes
// an id takes it by const reference. The ids are global objects, constant-
// initialised, so they hold their values before any other static start-up
// code runs and need nothing from ConstructStaticObjects.
#pragma once

#include <cstdint>

namespace KAV {

struct IInterface {
    std::uint32_t value;
    constexpr bool operator==(const IInterface& other) const { return value == other.value; }
    constexpr bool operator!=(const IInterface& other) const { return value != other.value; }
};
inline constexpr IInterface IID_ISndUnknown{0};
inline constexpr IInterface IID_ISndSystem{1};
inline constexpr IInterface IID_ISndDriver{2};
inline constexpr IInterface IID_ISndDriver3D{3};
inline constexpr IInterface IID_ISndResource{4};
inline constexpr IInterface IID_ISndPlayer{5};
inline constexpr IInterface IID_ISndEmitter{6};
inline constexpr IInterface IID_ISndVoice{7};
inline constexpr IInterface IID_ISndBuffer{8};
inline constexpr IInterface IID_ISndFileManager{9};
inline constexpr IInterface IID_ISndRsrcManager{10};
inline constexpr IInterface IID_ISndFile{11};
inline constexpr IInterface IID_ISndFilter{12};
inline constexpr IInterface IID_ISndDSBuffer{13};
inline constexpr IInterface IID_ISndDSStream{14};
inline constexpr IInterface IID_ISndSegmentState{15};
inline constexpr IInterface IID_ISndTimer{16};
inline constexpr IInterface IID_ISndMarker{17};
inline constexpr IInterface IID_ISndPrivateResource{100};
inline constexpr IInterface IID_ISndPrivateWave{101};
inline constexpr IInterface IID_ISndPrivateWaveStream{102};
inline constexpr IInterface IID_ISndPrivateSegment{103};
inline constexpr IInterface IID_ISndPrivateControl{104};
inline constexpr IInterface IID_ISndPrivateReverb{105};
inline constexpr IInterface IID_ISndPrivateTrack{106};
inline constexpr IInterface IID_ISndPrivateFx{107};
inline constexpr IInterface IID_ISndPrivateFxImage{108};
inline constexpr IInterface IID_ISndPrivateBankContainer{109};
inline constexpr IInterface IID_ISndPrivateEventItem{110};
inline constexpr IInterface IID_ISndPrivateDataBank{111};
} // namespace KAV
