// The speech kit's language file: any bytes are checked field by field (the
// kit reads the loader's buffer, the file's bytes and one zero byte).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ee/gsapi.h"
#include "tools/lib/SpeechWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    platform::SpeechLanguage out;
    std::string error;
    platform::ParseSpeechLanguage(text.c_str(), out, error);
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    std::string text = "brondels-speech-language 1\nmodel en-us/en-us\nphones en-us/en-us-phone.lm.bin\n";
    for (const char* w : tools::kSpeechWords) text += std::string("word ") + w + " AH\n";
    std::string dictText, error;
    if (tools::WriteSpeechLanguage("/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict", dictText, error))
        seeds.emplace_back(dictText.begin(), dictText.end());
    seeds.emplace_back(text.begin(), text.end());
    seeds.emplace_back(text.begin(), text.begin() + static_cast<long>(text.size() / 2));
}
