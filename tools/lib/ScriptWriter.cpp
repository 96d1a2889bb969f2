#include "tools/lib/ScriptWriter.h"

#include <cstring>

#include "tools/lib/ByteWriter.h"

namespace tools {

ScriptWriter& ScriptWriter::Int(int v) {
    // Held as host ints; ScriptBytes gives the stored little-endian form.
    words.push_back(v);
    return *this;
}

ScriptWriter& ScriptWriter::Float(float v) {
    int w;
    std::memcpy(&w, &v, sizeof w);
    return Int(w);
}

ScriptWriter& ScriptWriter::String(const std::string& text) {
    // The stored length counts the padding, so the stream stays aligned.
    Int(static_cast<int>((text.size() + 3) / 4 * 4));
    for (size_t i = 0; i < text.size(); i += 4) {
        unsigned int w = 0;
        for (size_t k = 0; k < 4 && i + k < text.size(); ++k)
            w |= static_cast<unsigned int>(static_cast<unsigned char>(text[i + k])) << (8 * k);
        Int(static_cast<int>(w));
    }
    return *this;
}

std::vector<int> ScriptWriter::End() {
    std::vector<int> out = words;
    out.push_back(-1);
    return out;
}

std::vector<std::uint8_t> ScriptBytes(const std::vector<int>& words) {
    std::vector<std::uint8_t> out;
    out.reserve(words.size() * 4);
    for (int w : words) PutLe32(out, static_cast<std::uint32_t>(w));
    return out;
}

} // namespace tools
