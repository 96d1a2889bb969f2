// What the map-record fuzz targets share: an input's first byte picks the
// entity class, the rest is the record's instance data read by that class's
// FromMap; seeds are the record's header word and then 32-bit words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Components/EntityLibs/Entity.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/EntWriter.h"
#include "world/PersistData.h"

// Makes the class the first byte picks (modulo `classCount`) and reads the
// rest of the input as its map record, whose name fixups are `fixups`.
inline int FuzzMapRecord(const uint8_t* data, size_t size, int classCount, Entity* (*make)(int),
                         std::vector<std::string> fixups = {}) {
    QuietGamePrint();
    if (size < 1) return 0;
    PersistData record;
    record.instanceData = data + 1;
    record.instanceDataLength = static_cast<int>(size - 1);
    record.fixups = std::move(fixups);
    Entity* e = make(data[0] % classCount);
    if (!e) return 0;
    e->FromMap(&record, 0);
    delete e;
    return 0;
}

// A seed: the class byte, the record's header word, then the words.
inline std::vector<uint8_t> MapRecordSeed(int kind, std::initializer_list<std::uint32_t> words) {
    tools::Bytes b;
    tools::AppendWord(b, 0x4f50);
    for (std::uint32_t w : words) tools::AppendWord(b, w);
    std::vector<uint8_t> seed{static_cast<uint8_t>(kind)};
    seed.insert(seed.end(), b.begin(), b.end());
    return seed;
}

// A float as the record word that holds it.
inline std::uint32_t MapRecordFloatWord(float f) {
    tools::Bytes b;
    tools::AppendFloat(b, f);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}
