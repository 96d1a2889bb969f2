#include "world/PersistData.h"

#include <cstring>

#include "core/DbgPrint.h"

bool PersistData::ReadWords(void* out, int words) {
    if (!out) return false;
    unsigned char* dst = static_cast<unsigned char*>(out);
    if (!instanceData || cursor < 0 || instanceDataLength - cursor < words * 4) {
        DbgPrint("ERROR: PersistData: read of %d bytes past the end of the instance data\n", words * 4);
        std::memset(dst, 0, static_cast<size_t>(words) * 4);
        return false;
    }
    for (int w = 0; w < words; ++w) {
        unsigned int v = 0;
        for (int b = 0; b < 4; ++b) v |= static_cast<unsigned int>(instanceData[cursor++]) << (8 * b);
        std::memcpy(dst + 4 * w, &v, 4);
    }
    return true;
}

bool PersistData::ReadHeader(void* out) {
    return ReadWords(out, 1);
}
bool PersistData::ReadBoolData(void* out) {
    return ReadWords(out, 1);
}
bool PersistData::ReadIntData(void* out) {
    return ReadWords(out, 1);
}
bool PersistData::ReadFloatData(void* out) {
    return ReadWords(out, 1);
}
bool PersistData::ReadVectorData(void* out) {
    return ReadWords(out, 3);
}

bool PersistData::FlagEventStillValid(int n, int priority) const {
    if (n < 0 || n >= static_cast<int>(flagEvents.size())) return false;
    const FlagEvent& e = flagEvents[static_cast<size_t>(n)];
    if (priority >= 0 && e.priority < priority) return false;
    return e.repeatable ? true : e.done == 0;
}

bool PersistData::FlagEventTriggerOnTrue(int n, int k) const {
    if (n < 0 || n >= static_cast<int>(flagEvents.size())) return false;
    const FlagEvent& e = flagEvents[static_cast<size_t>(n)];
    if (k < 0 || k >= static_cast<int>(e.conditions.size())) return false;
    return e.conditions[static_cast<size_t>(k)].onTrue > 0;
}
