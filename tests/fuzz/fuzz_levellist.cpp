// Level list text: any bytes parse into records without reading past the text.
#include <cstdint>
#include <string>
#include <vector>

#include "core/LevelList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<LevelRecord> list;
    ParseLevelList(reinterpret_cast<const char*>(data), size, list);
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    const std::string texts[] = {
        "2-01 Hospital wing\n3-01 Bank Heist\r\n",
        "2-01\n3-01 Bank\n",
        std::string("2-01 Hos\0pital\n3-01 Bank\n", 25),
        "",
    };
    for (const std::string& t : texts) seeds.emplace_back(t.begin(), t.end());
}
