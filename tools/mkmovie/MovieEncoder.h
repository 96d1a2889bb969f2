// Movies for the movie player, encoded with libavcodec's MPEG-2 encoder.
// Unless its description names its own pictures and sound, a movie is a
// test movie: moving colour bars, the frame number as digits and as 16
// black/white blocks; 440 Hz in the left channel and 880 Hz in the right.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/PssWriter.h"

namespace tools {

struct MovieDesc {
    int width = 640;
    int height = 448;
    int frames = 90;
    int bFrames = 2; // B-pictures between references
    int tracks = 1;
    // Picture f as RGB, 3 bytes a pixel, width x height from the top row
    // (none: the test pattern).
    std::function<std::vector<std::uint8_t>(int frame)> picture;
    // Sample `index` of a track's channel at 48 kHz (none: the test tones).
    std::function<std::int16_t(int track, int channel, std::size_t index)> sound;
};

// Where things are drawn in a picture of the movie.
struct MovieLayout {
    int width, height;
    int block;      // side of a counter block; block i at (Block0X + i * block, BlockY)
    int blockX0, blockY;
    int digitsY;    // the row of digits
    int barsY;      // the bars fill the picture from here down
    int barWidth;   // eight bars, each barWidth wide, moving right by kBarStep a frame
    static constexpr int kBarStep = 4;

    explicit MovieLayout(int w, int h);
    // Colour of bar b (0-7) as 0xBBGGRR, and the x of its centre in frame f.
    static std::uint32_t BarColour(int b);
    int BarCentre(int b, int frame) const;
    // The RGB picture of frame f, 3 bytes a pixel.
    std::vector<std::uint8_t> Draw(int frame) const;
};

struct EncodedMovie {
    PssMovie pss;
    Bytes elementary; // the video stream alone
};

// False (with a message) when the encoder refuses the settings.
bool EncodeMovie(const MovieDesc& desc, EncodedMovie& out);

// The tone samples of a track: left 440 Hz, right 880 Hz.
std::int16_t ToneSample(int track, int channel, std::size_t index);

} // namespace tools
