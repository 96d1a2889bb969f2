// The audio library's reader of RIFF sound files: "WAVE" (format, data,
// sampler loop, name) and "XSSR" (a reverb setting without parameters).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace KAV {

struct RiffSound {
    enum Kind { kWave, kReverb } kind = kWave;
    std::uint16_t format = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bits = 0;
    std::uint32_t dataBytes = 0;
    std::uint32_t dataOffset = 0; // where the samples start in the file
    std::uint32_t loopCount = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0; // of the first loop; 0 without a loop
    std::string name;             // the "name" chunk, empty without one
    bool streamed = false;        // a "WAVS" form: samples read from a file while playing
    // A "strm" chunk {offset, bytes}: where the samples are, outside the form
    // (in the package's sound block, or from its streamed area).
    bool placed = false;
    // Seconds of sound: data bytes / (rate x block align).
    double Seconds() const {
        return rate && blockAlign ? static_cast<double>(dataBytes) / (static_cast<double>(rate) * blockAlign) : 0.0;
    }
};

// Reads a whole RIFF file. False with a message for anything malformed:
// chunk sizes beyond what remains, a "name" of 256 bytes or more, a "fmt "
// under 16 bytes, a rate or block align of 0, an unknown form.
bool ParseRiffSound(const std::uint8_t* data, std::size_t size, RiffSound& out, std::string& error);

} // namespace KAV
