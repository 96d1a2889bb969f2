// The keyboard and mouse mapping file ("input.cfg"): any bytes give a
// mapping and at most twenty messages and a count, each quoted word cut to
// 40 printable characters.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/InputConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string messages;
    platform::input::ParseMap(std::string(reinterpret_cast<const char*>(data), size), messages);
    int lines = 0;
    for (char c : messages) {
        lines += c == '\n';
        if (c != '\n' && (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)) std::abort();
    }
    if (lines > platform::input::kMaxMapMessages + 1) std::abort();
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    const std::string& defaults = platform::input::DefaultMapText();
    seeds.emplace_back(defaults.begin(), defaults.end());
    // Found faults: Escape named as unknown, and a key name of megabytes
    // echoed whole (here 64 KB of it).
    const std::string escape = "cross Escape\nr1 " + std::string(65536, 'K') + "\n";
    seeds.emplace_back(escape.begin(), escape.end());
}
