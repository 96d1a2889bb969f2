/*
 * Decodes the flag list attached to a map record into a vector of ints. A record that holds fewer
 * flags than the caller asks for gives a shorter list and a warning, and a missing record gives an
 * empty one.
 */
#include "GameEntities/HEADERS/MissionLists.h"

#include <algorithm>

#include "core/DbgPrint.h"
#include "world/PersistData.h"

std::vector<int> MissionReadFlagList(PersistData* record, int count, const char* who, int mapIndex) {
    std::vector<int> flags;
    if (!record || count < 1) return flags;
    int size = 0;
    const unsigned char* block = record->GetInstanceData(size);
    if (!block || size < 0) {
        DbgPrint("WARNING: %s::FromMap: map record %d lacks its flag list of %d.\n", who, mapIndex, count);
        return flags;
    }
    // The division drops a trailing partial flag: with count 5 and 18 bytes, n is 4.
    const int n = std::min(count, size / 4);
    if (n < count)
        DbgPrint("WARNING: %s::FromMap: map record %d's flag list holds %d of %d flags.\n", who, mapIndex, n, count);
    flags.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Joined low byte first, so neither alignment nor the host's byte order matters.
        const unsigned char* p = block + 4 * i;
        flags.push_back(static_cast<int>(static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8 |
                                         static_cast<unsigned>(p[2]) << 16 | static_cast<unsigned>(p[3]) << 24));
    }
    return flags;
}
