// A localised text table ("Global.txt", level and generic dialogue files).
// Loading must never crash, read past the data or write past the buffer,
// and every text entered must end inside the buffer.
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "hud/UniCode.h"
#include "tools/lib/TextWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UniCodeFiles::TextHeader header;
    std::size_t bytes = 256;
    if (UniCodeFiles::ReadTextHeader(data, size, header))
        bytes = std::min<std::size_t>(std::size_t(header.payload) + 4 * std::size_t(header.strings), 1 << 16);
    std::vector<std::uint8_t> buffer(bytes ? bytes : 1);
    UniCodeFiles::TextBuffer into;
    into.Start(buffer.data(), bytes, std::min<std::size_t>(header.strings, bytes / 4));
    std::map<TextId, const char16_t*> strings;
    std::map<TextId, const char*> sounds;
    UniCodeFiles::LoadTextTable(data, size, "fuzz", into, strings, sounds);
    volatile std::size_t sum = 0;
    for (const auto& [id, text] : strings)
        for (const char16_t* p = text; *p; ++p) sum = sum + *p;
    for (const auto& [id, name] : sounds)
        for (const char* p = name; *p; ++p) sum = sum + std::size_t(*p);
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    seeds.push_back(tools::WriteTextTable(tools::DemoGlobalTexts()));
    seeds.push_back(tools::WriteTextTable(tools::DemoGenericDialogues(), tools::DemoGenericSounds()));
}
