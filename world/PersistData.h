// A map record: one placed entity of the level's map file as the entity
// framework reads it when it creates the entity, with readers over its
// instance data that check every read against the data's length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Components/MathLib/MathLib"

namespace Vorn {
class IFile;
}

class PersistData {
public:
    struct Alternative {
        int script;
        int low;
        int high;
    };
    struct Condition {
        int levelFlag;
        int onTrue;
    };
    struct FlagEvent {
        int priority = 0;
        std::vector<Alternative> alternatives;
        std::vector<Condition> conditions;
        unsigned char done = 0; // fired (set at run time)
        int repeatable = 0;
    };
    struct Event {
        int priority = 0;
        std::vector<Alternative> alternatives;
    };

    PersistData() = default;
    virtual ~PersistData() = default;
    PersistData(const PersistData&) = delete;
    PersistData& operator=(const PersistData&) = delete;

    int classId = 0;
    int version = 0; // the entity class's map-data version
    MathLib::Matrix matrix = MathLib::Matrix::_identity;
    unsigned int flags = 0; // 0x1 receives the world shadow, 0x4 casts a shadow
    int deferred = 0;       // greater than 0: created on demand
    // Names: null when absent. They point at the record's own copies once
    // the record was read from a map file.
    const char* modelName = nullptr;
    const char* secondModelName = nullptr; // records of version 4 on
    const char* instanceName = nullptr;
    const unsigned char* instanceData = nullptr;
    int instanceDataLength = 0;
    std::vector<FlagEvent> flagEvents;
    // Map scripts: the compiled code of each, as 32-bit words.
    std::vector<std::vector<int>> scripts;
    std::vector<Event> events;
    std::vector<std::string> fixups;

    // ---- reading the map file (offsets and counts checked by the file) ----
    void Import(Vorn::IFile* file);
    void ImportScriptsAndEvents(Vorn::IFile* file);
    // The instance data: a block (a size of 0 gives empty data).
    void ImportRawData(Vorn::IFile* file);

    // ---- the instance data, read by each class's FromMap ----
    // Each reader takes the next value of the instance data (little-endian)
    // and advances; a null destination does nothing. Past the end it gives
    // 0, prints a message and returns false, leaving the cursor where it was.
    bool ReadHeader(void* out);
    bool ReadBoolData(void* out);
    bool ReadIntData(void* out);
    bool ReadFloatData(void* out);
    bool ReadVectorData(void* out);
    bool ReadEffectData(void* out);
    // A uint32 size at the cursor and the bytes behind it; null (size 0) when
    // the size runs past the data.
    const unsigned char* GetInstanceData(int& size);
    void RewindInstanceData() { cursor = 0; }
    int InstanceDataCursor() const { return cursor; }

    // Fix-up string n; "" outside the strings.
    const char* GetFixupString(int n) const;
    bool FlagEventStillValid(int n, int priority) const;
    bool FlagEventTriggerOnTrue(int n, int k) const;

private:
    bool ReadWords(void* out, int words);
    int cursor = 0;
    std::string modelStore, secondModelStore, instanceStore;
    std::vector<std::uint8_t> dataStore;
};
