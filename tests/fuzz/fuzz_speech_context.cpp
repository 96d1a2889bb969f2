// The speech kit's context file: any bytes are checked field by field (the
// kit reads the loader's buffer, the file's bytes and one zero byte).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ee/gsapi.h"
#include "tools/lib/SpeechWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    platform::SpeechContext out;
    std::string error;
    platform::ParseSpeechContext(text.c_str(), out, error);
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    std::string text = tools::WriteSpeechContext();
    seeds.emplace_back(text.begin(), text.end());
    seeds.emplace_back(text.begin(), text.begin() + static_cast<long>(text.size() / 2));
}
