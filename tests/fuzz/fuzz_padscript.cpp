// The pad script: any text loads (or is refused with its errors) and runs.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/PadScript.h"

// The bytes are copied into a string with an explicit length, so zero bytes stay in the text. A
// script that loads is polled 16 times; a refused one is not polled at all.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string errors;
    if (platform::pads::LoadScriptText(std::string(reinterpret_cast<const char*>(data), size), &errors))
        for (int i = 0; i < 16; ++i) platform::pads::Poll();
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    const char* scripts[] = {
        "plug 0 dualshock2; press 0 cross; pressure 0 cross 128; next 3; release 0 cross",
        "plug 4 digital; press 4 cross; next 3; unplug 4; next; plug 4 digital",
        "tap 0 on; tap 1 on\n# comment\nplug 0 digital\nnext 2\nstick 0 left 0 255",
    };
    // The string's size leaves out the closing zero, so the seeds hold script text alone.
    for (const char* s : scripts) seeds.emplace_back(s, s + std::string(s).size());
}
