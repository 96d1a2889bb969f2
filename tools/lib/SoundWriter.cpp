#include "tools/lib/SoundWriter.h"

#include <cmath>

#include "tools/lib/ByteWriter.h"

namespace tools {

namespace {
void PutTag(Bytes& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}
void PutChunk(Bytes& out, const char* tag, const Bytes& body) {
    PutTag(out, tag);
    PutLe32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1) out.push_back(0);
}
Bytes Riff(const char* form, const Bytes& chunks) {
    Bytes out;
    out.reserve(chunks.size() + 12);
    PutTag(out, "RIFF");
    PutLe32(out, static_cast<std::uint32_t>(chunks.size() + 4));
    PutTag(out, form);
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}
} // namespace

Bytes WriteWave(const WaveDesc& desc) {
    Bytes chunks;
    Bytes fmt;
    const unsigned blockAlign = desc.channels * 2u;
    PutLe16(fmt, 1); // PCM
    PutLe16(fmt, desc.channels);
    PutLe32(fmt, desc.rate);
    PutLe32(fmt, desc.rate * blockAlign);
    PutLe16(fmt, blockAlign);
    PutLe16(fmt, 16);
    PutChunk(chunks, "fmt ", fmt);
    if (desc.loop) {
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
    Bytes data;
    for (std::int16_t s : desc.samples) PutLe16(data, static_cast<std::uint16_t>(s));
    PutChunk(chunks, "data", data);
    return Riff("WAVE", chunks);
}

WaveDesc ToneWave(double seconds, std::uint32_t rate, double hertz) {
    WaveDesc desc;
    desc.rate = rate;
    const auto frames = static_cast<std::size_t>(seconds * rate + 0.5);
    desc.samples.resize(frames);
    for (std::size_t i = 0; i < frames; ++i)
        desc.samples[i] = static_cast<std::int16_t>(8000.0 * std::sin(2.0 * 3.14159265358979 * hertz * i / rate));
    return desc;
}

Bytes WriteReverb() {
    return Riff("XSSR", {});
}

} // namespace tools
