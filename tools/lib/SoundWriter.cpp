/*
 * Serialises audio descriptions into RIFF byte buffers held in memory. The public writers gather
 * chunks in one buffer through PutChunk, then Riff puts the outer header in front, since its size
 * field needs the finished total. Values go out low byte first, and chunk order is fixed by the
 * order of the calls. ToneWave goes the other way: it fills a WaveDesc that WriteWave can then
 * take. No state is kept between calls, so the same description gives the same bytes.
 */
#include "tools/lib/SoundWriter.h"

#include <cmath>

#include "tools/lib/ByteWriter.h"

namespace tools {

namespace {
// Copies exactly four characters and no terminator, so a shorter id must be filled out with
// spaces, as in "fmt ".
void PutTag(Bytes& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}
// The size field holds the unpadded length while the pad byte keeps the next chunk on an even
// offset: a 5-byte name stores size 5 but takes 8 + 6 = 14 bytes.
void PutChunk(Bytes& out, const char* tag, const Bytes& body) {
    PutTag(out, tag);
    PutLe32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1) out.push_back(0);
}
// The stored size counts the form tag and the chunks but not the id or the size field itself,
// hence + 4 here against + 12 for the whole buffer.
Bytes Riff(const char* form, const Bytes& chunks, const char* id = "RIFF") {
    Bytes out;
    out.reserve(chunks.size() + 12);
    PutTag(out, id);
    PutLe32(out, static_cast<std::uint32_t>(chunks.size() + 4));
    PutTag(out, form);
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}
} // namespace

Bytes WriteWave(const WaveDesc& desc) {
    Bytes chunks;
    Bytes fmt;
    // Bytes per frame at 16 bits a sample: 2 for mono, 4 for stereo, so 22050 Hz mono gives 44100
    // bytes a second.
    const unsigned blockAlign = desc.channels * 2u;
    PutLe16(fmt, 1); // PCM
    PutLe16(fmt, desc.channels);
    PutLe32(fmt, desc.rate);
    PutLe32(fmt, desc.rate * blockAlign);
    PutLe16(fmt, blockAlign);
    PutLe16(fmt, 16);
    PutChunk(chunks, "fmt ", fmt);
    // The list wins over the single loop when both are set, so at most one "wsmp" is written. Its
    // body is a 20-byte header plus 16 bytes a loop: two loops make 52.
    if (!desc.loops.empty()) {
        Bytes wsmp;
        PutLe32(wsmp, 20);
        PutLe16(wsmp, 60);
        PutLe16(wsmp, 0);
        PutLe32(wsmp, 0);
        PutLe32(wsmp, 0);
        PutLe32(wsmp, static_cast<std::uint32_t>(desc.loops.size()));
        for (const auto& [start, length] : desc.loops) {
            PutLe32(wsmp, 16);
            PutLe32(wsmp, 0);
            PutLe32(wsmp, start);
            PutLe32(wsmp, length);
        }
        PutChunk(chunks, "wsmp", wsmp);
    } else if (desc.loop) {
        Bytes wsmp;
        PutLe32(wsmp, 20); // header size
        PutLe16(wsmp, 60); // unity note
        PutLe16(wsmp, 0);  // fine tune
        PutLe32(wsmp, 0);  // gain
        PutLe32(wsmp, 0);  // options
        PutLe32(wsmp, 1);  // one loop
        PutLe32(wsmp, 16); // loop record size
        PutLe32(wsmp, 0);  // forward loop
        PutLe32(wsmp, desc.loopStart);
        PutLe32(wsmp, desc.loopLength);
        PutChunk(chunks, "wsmp", wsmp);
    }
    if (!desc.name.empty()) PutChunk(chunks, "name", Bytes(desc.name.begin(), desc.name.end()));
    if (!desc.guid.empty()) PutChunk(chunks, "guid", desc.guid);
    if (desc.hasFlags) {
        Bytes flag;
        PutLe32(flag, desc.flags);
        PutChunk(chunks, "flag", flag);
    }
    if (!desc.markers.empty()) PutChunk(chunks, "mmrk", desc.markers);
    if (!desc.associated.empty()) PutChunk(chunks, "ngcc", desc.associated);
    Bytes data;
    // The cast keeps the two's complement bits, so -1 is stored as FF FF.
    for (std::int16_t s : desc.samples) PutLe16(data, static_cast<std::uint16_t>(s));
    PutChunk(chunks, "data", data);
    if (desc.hasPlayRegion) {
        Bytes strm;
        PutLe32(strm, desc.playStart);
        PutLe32(strm, desc.playLength);
        PutChunk(chunks, "strm", strm);
    }
    return Riff("WAVE", chunks);
}

Bytes WriteStream(const StreamDesc& desc) {
    Bytes chunks;
    Bytes fmt;
    const unsigned blockAlign = desc.channels * 2u;
    PutLe16(fmt, 1);
    PutLe16(fmt, desc.channels);
    PutLe32(fmt, desc.rate);
    PutLe32(fmt, desc.rate * blockAlign);
    PutLe16(fmt, blockAlign);
    PutLe16(fmt, 16);
    PutLe16(fmt, 0); // extra size
    PutLe16(fmt, 0); // padding
    PutLe16(fmt, 0); // samples per block
    PutLe16(fmt, 0); // coefficients
    PutChunk(chunks, "fmt ", fmt);
    if (desc.pdatBytes) PutChunk(chunks, "pdat", Bytes(desc.pdatBytes, 0));
    Bytes wsmp;
    PutLe32(wsmp, 20);
    PutLe16(wsmp, 60);
    PutLe16(wsmp, 0);
    PutLe32(wsmp, 0);
    PutLe32(wsmp, 0);
    // Unlike WriteWave, a stream carries "wsmp" even without a loop, as the bare 20-byte header
    // with count 0.
    PutLe32(wsmp, desc.loop ? 1 : 0);
    if (desc.loop) {
        PutLe32(wsmp, 16);
        PutLe32(wsmp, 0);
        PutLe32(wsmp, desc.loopStart);
        PutLe32(wsmp, desc.loopLength);
    }
    PutChunk(chunks, "wsmp", wsmp);
    Bytes flag;
    PutLe32(flag, desc.flags);
    PutChunk(chunks, "flag", flag);
    if (!desc.name.empty()) PutChunk(chunks, "name", Bytes(desc.name.begin(), desc.name.end()));
    Bytes data;
    for (std::int16_t s : desc.samples) PutLe16(data, static_cast<std::uint16_t>(s));
    PutChunk(chunks, "data", data);
    if (desc.hasPlayRegion) {
        Bytes strm;
        PutLe32(strm, desc.playStart);
        PutLe32(strm, desc.playLength);
        PutChunk(chunks, "strm", strm);
    }
    return Riff("WAVS", chunks);
}

Bytes WriteFx(const FxDesc& desc) {
    Bytes chunks;
    PutChunk(chunks, "DSPN", Bytes(desc.name.begin(), desc.name.end()));
    Bytes index;
    PutLe32(index, desc.index);
    // Cuts the little-endian index to its low bytes, four at most: 0x1234 with indexBytes 2 leaves
    // 34 12.
    index.resize(desc.indexBytes < 4 ? desc.indexBytes : 4);
    PutChunk(chunks, "DSPI", index);
    PutChunk(chunks, "DSPi", desc.blocks[0]);
    PutChunk(chunks, "DSPO", desc.blocks[1]);
    PutChunk(chunks, "DSPP", desc.blocks[2]);
    return Riff("DSPF", chunks);
}

Bytes WriteFxImage(const Bytes& image, const Bytes& table, const std::vector<FxDesc>& effects) {
    Bytes chunks;
    PutChunk(chunks, "data", image);
    PutChunk(chunks, "fmt ", table);
    Bytes list;
    for (const FxDesc& fx : effects) {
        const Bytes form = WriteFx(fx);
        // Forms are joined without padding because each already has an even length: a 12-byte
        // header and padded chunks.
        list.insert(list.end(), form.begin(), form.end());
    }
    const Bytes dspl = Riff("DSPL", list, "LIST");
    // Appended directly, as Riff has already written the id and size that PutChunk would add a
    // second time.
    chunks.insert(chunks.end(), dspl.begin(), dspl.end());
    return Riff("XFXI", chunks);
}

WaveDesc ToneWave(double seconds, std::uint32_t rate, double hertz) {
    WaveDesc desc;
    desc.rate = rate;
    // Adding 0.5 rounds to the nearest frame: 0.25 s at 11025 Hz is 2756.25, giving 2756. The
    // length must not be negative.
    const auto frames = static_cast<std::size_t>(seconds * rate + 0.5);
    desc.samples.resize(frames);
    for (std::size_t i = 0; i < frames; ++i)
        desc.samples[i] = static_cast<std::int16_t>(8000.0 * std::sin(2.0 * 3.14159265358979 * hertz * i / rate));
    return desc;
}

Bytes WriteReverb(std::uint32_t mode, std::int16_t depthLeft, std::int16_t depthRight, bool console) {
    Bytes chunks;
    // The parameter block: nothing on this console reads it but its address.
    Bytes params(64, 0);
    PutChunk(chunks, "XSSR", params);
    if (console) {
        Bytes ps2r;
        PutLe32(ps2r, mode);
        PutLe16(ps2r, static_cast<std::uint16_t>(depthLeft));
        PutLe16(ps2r, static_cast<std::uint16_t>(depthRight));
        PutChunk(chunks, "PS2R", ps2r);
    }
    return Riff("XSSR", chunks);
}

} // namespace tools
