// The text printers' "font.bin" glyph tables. Reading must never crash or
// read past the data.
#include <cstdint>
#include <vector>

#include "backend/font.h"
#include "tools/lib/FontWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FontTables t = ReadFontBin(data, size);
    if (t.count > 0) {
        // Every glyph of every table is readable.
        volatile float sum = 0.0f;
        for (int i = 0; i < t.count; ++i) sum = sum + t.debug[i].left + t.large[i].top + t.normal[i].right;
    }
    delete[] t.debug;
    delete[] t.large;
    delete[] t.normal;
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    tools::FontFiles font = tools::BlockFont();
    seeds.push_back(tools::WriteFontBin(font));
}
