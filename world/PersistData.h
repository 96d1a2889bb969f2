// A map record: one entity of the level's map data as the entity framework
// reads it, with readers over its instance data that check every read
// against the data's length.
#pragma once

#include <vector>

#include "Components/MathLib/MathLib"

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
        unsigned char done = 0;
        int repeatable = 0;
    };

    int version = 0;
    int classId = 0;
    MathLib::Matrix matrix = MathLib::Matrix::_identity;
    unsigned int flags = 0; // 0x1 receives the world shadow, 0x4 casts a shadow
    const char* modelName = nullptr;
    const char* secondModelName = nullptr; // records of version 4 on
    const char* instanceName = nullptr;
    const unsigned char* instanceData = nullptr;
    int instanceDataLength = 0;
    std::vector<FlagEvent> flagEvents;
    // Map scripts: each a list of 32-bit words ending with the word -1.
    std::vector<std::vector<int>> scripts;
    // Events (started as scripts with a priority and alternatives).
    struct Event {
        int priority = 0;
        std::vector<Alternative> alternatives;
    };
    std::vector<Event> events;

    // Each reader takes the next value of the instance data (little-endian)
    // and advances; past the end it gives 0, prints a message and returns
    // false, leaving the cursor where it was.
    bool ReadHeader(void* out);
    bool ReadBoolData(void* out);
    bool ReadIntData(void* out);
    bool ReadFloatData(void* out);
    bool ReadVectorData(void* out);
    void RewindInstanceData() { cursor = 0; }
    int InstanceDataCursor() const { return cursor; }

    bool FlagEventStillValid(int n, int priority) const;
    bool FlagEventTriggerOnTrue(int n, int k) const;

private:
    bool ReadWords(void* out, int words);
    int cursor = 0;
};
