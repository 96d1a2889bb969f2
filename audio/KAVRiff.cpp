/*
 * Turns the bytes of a sound file into a RiffSound in one forward walk over its chunks.
 * ParseRiffSound checks the header and the form first, then reads the chunks it knows through U16
 * and U32 and steps over the others. Each chunk size is compared with what remains before the body
 * is read. The first failure leaves through Fail, and out may then be partly filled.
 */
#include "audio/KAVRiff.h"

#include <cstring>

namespace KAV {

namespace {
std::uint32_t U32(const std::uint8_t* p) {
    // Each byte is widened before its shift, so a top byte of 0x80 or more never reaches the sign
    // bit of an int.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
bool Fail(std::string& error, const std::string& text) {
    error = text;
    return false;
}
} // namespace

bool ParseRiffSound(const std::uint8_t* data, std::size_t size, RiffSound& out, std::string& error) {
    out = RiffSound();
    if (!data || size < 12) return Fail(error, "sound file shorter than a RIFF header");
    if (std::memcmp(data, "RIFF", 4) != 0) return Fail(error, "sound file is not RIFF");
    std::size_t riffSize = U32(data + 4);
    // size is at least 12 here, so size - 8 cannot wrap: a 100-byte file allows a riffSize up to
    // 92.
    if (riffSize < 4 || riffSize > size - 8) return Fail(error, "RIFF size passes the end of the file");
    const std::size_t end = 8 + riffSize;
    if (std::memcmp(data + 8, "XSSR", 4) == 0) {
        out.kind = RiffSound::kReverb;
        return true;
    }
    out.streamed = std::memcmp(data + 8, "WAVS", 4) == 0;
    if (!out.streamed && std::memcmp(data + 8, "WAVE", 4) != 0)
        return Fail(error, "RIFF form is neither WAVE, WAVS nor XSSR");
    bool haveFormat = false;
    std::size_t pos = 12;
    while (pos < end) {
        if (end - pos < 8) return Fail(error, "truncated chunk header");
        const std::uint8_t* id = data + pos;
        std::size_t chunk = U32(data + pos + 4);
        pos += 8;
        // pos never passes end, so the subtraction cannot wrap, while pos + chunk could where
        // size_t has 32 bits.
        if (chunk > end - pos) return Fail(error, std::string("chunk '") + std::string(reinterpret_cast<const char*>(id), 4) + "' passes the end of the file");
        const std::uint8_t* body = data + pos;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (chunk < 16) return Fail(error, "'fmt ' chunk under 16 bytes");
            out.format = U16(body);
            out.channels = U16(body + 2);
            out.rate = U32(body + 4);
            out.blockAlign = U16(body + 12);
            out.bits = U16(body + 14);
            if (out.rate == 0) return Fail(error, "sample rate 0");
            if (out.blockAlign == 0) return Fail(error, "block align 0");
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0 && !out.placed) {
            // Not reached once a 'strm' chunk has placed the samples. A later 'strm' overwrites
            // these values, so it wins in either order.
            out.dataBytes = static_cast<std::uint32_t>(chunk);
            out.dataOffset = static_cast<std::uint32_t>(pos);
        } else if (std::memcmp(id, "strm", 4) == 0) {
            if (chunk < 8) return Fail(error, "'strm' chunk under 8 bytes");
            out.dataOffset = U32(body);
            out.dataBytes = U32(body + 4);
            out.placed = true;
        } else if (std::memcmp(id, "wsmp", 4) == 0) {
            if (chunk < 20) return Fail(error, "'wsmp' chunk under 20 bytes");
            std::uint32_t header = U32(body);
            std::uint32_t loops = U32(body + 16);
            if (header < 20 || header > chunk) return Fail(error, "'wsmp' header size out of range");
            // Loops are 16 bytes each after the header: a chunk of 36 with a header of 20 holds
            // (36 - 20) / 16 = 1.
            if (loops > (chunk - header) / 16) return Fail(error, "'wsmp' loops pass the chunk");
            out.loopCount = loops;
            if (loops > 0) {
                out.loopStart = U32(body + header + 8);
                out.loopLength = U32(body + header + 12);
            }
        } else if (std::memcmp(id, "name", 4) == 0) {
            if (chunk >= 256) return Fail(error, "'name' chunk of 256 bytes or more");
            std::size_t n = 0;
            while (n < chunk && body[n]) ++n;
            out.name.assign(reinterpret_cast<const char*>(body), n);
        }
        pos += chunk;
        // The last chunk may lack its pad byte, so pos stops at end.
        if ((chunk & 1) && pos < end) ++pos; // chunks are padded to even sizes
    }
    if (!haveFormat) return Fail(error, "WAVE without a 'fmt ' chunk");
    return true;
}

} // namespace KAV
