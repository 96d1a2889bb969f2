// The PSS movie container as the movie player reads it and our writer makes
// it: 2,048-byte packs of MPEG-2 program-stream packets.
//   pack header 00 00 01 BA (14 bytes + stuffing count in the last byte's low 3 bits)
//   video       00 00 01 E0+n, PES with a time stamp on a picture's first packet
//   PCM sound   00 00 01 BD, PES whose payload opens with a 4-byte sub-header,
//               its first byte the track (0-19); a track's data opens with a
//               40-byte header, then alternating 512-byte left and right blocks
//               of 16-bit little-endian samples
//   padding     00 00 01 BE
//   end code    00 00 01 B9
#pragma once

#include <cstddef>

namespace pss {

constexpr std::size_t kPackSize = 2048;
constexpr std::size_t kPackHeaderSize = 14;
constexpr unsigned char kPackCode = 0xBA;
constexpr unsigned char kSystemHeaderCode = 0xBB;
constexpr unsigned char kEndCode = 0xB9;
constexpr unsigned char kVideoStream = 0xE0;   // video stream n is 0xE0 + n
constexpr unsigned char kPrivateStream1 = 0xBD;
constexpr unsigned char kPaddingStream = 0xBE;
constexpr std::size_t kPcmSubHeaderSize = 4;
constexpr std::size_t kAudioHeaderSize = 40;
constexpr std::size_t kAudioBlockSize = 512; // one channel's block: 256 samples
constexpr int kMaxTracks = 20;
constexpr unsigned kSampleRate = 48000;

} // namespace pss
