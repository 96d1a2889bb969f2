// Interface identifiers of the audio library's interfaces.
#pragma once

namespace KAV {
inline constexpr int IID_ISndUnknown = 0;
inline constexpr int IID_ISndSystem = 1;
inline constexpr int IID_ISndDriver = 2;
inline constexpr int IID_ISndDriver3D = 3;
inline constexpr int IID_ISndResource = 4;
inline constexpr int IID_ISndPlayer = 5;
inline constexpr int IID_ISndEmitter = 6;
inline constexpr int IID_ISndVoice = 7;
inline constexpr int IID_ISndBuffer = 8;
inline constexpr int IID_ISndFileManager = 9;
inline constexpr int IID_ISndRsrcManager = 10;
inline constexpr int IID_ISndFile = 11;
inline constexpr int IID_ISndFilter = 12;
inline constexpr int IID_ISndDSBuffer = 13;
inline constexpr int IID_ISndDSStream = 14;
inline constexpr int IID_ISndSegmentState = 15;
inline constexpr int IID_ISndTimer = 16;
inline constexpr int IID_ISndMarker = 17;
inline constexpr int IID_ISndPrivateResource = 100;
inline constexpr int IID_ISndPrivateWave = 101;
inline constexpr int IID_ISndPrivateWaveStream = 102;
inline constexpr int IID_ISndPrivateSegment = 103;
inline constexpr int IID_ISndPrivateControl = 104;
inline constexpr int IID_ISndPrivateReverb = 105;
inline constexpr int IID_ISndPrivateTrack = 106;
inline constexpr int IID_ISndPrivateFx = 107;
inline constexpr int IID_ISndPrivateFxImage = 108;
inline constexpr int IID_ISndPrivateBankContainer = 109;
inline constexpr int IID_ISndPrivateEventItem = 110;
inline constexpr int IID_ISndPrivateDataBank = 111;
} // namespace KAV
