/*
 * Reads one placed entity's record from a map file, then hands out its instance data piece by
 * piece. Import takes the fields in file order and calls the script and raw data readers at their
 * place in that order. The reading loops stop once the file has been refused. Afterwards the Read
 * methods share one cursor into the instance data, so callers must read the items in the order
 * they are stored.
 */
#include "world/PersistData.h"

#include <cstring>

#include "core/DbgPrint.h"
#include "world/MapFile.h"

namespace {
// A zero-terminated name block: null for an empty block, else the text up to
// its zero (or the block's end).
const char* SetName(MapFile& in, const char* item, std::string& store) {
    std::vector<std::uint8_t> block;
    if (!in.Block(item, block) || block.empty()) return nullptr;
    // The returned pointer leads into store, so it holds only while that string is left unchanged.
    store = MapText(block);
    return store.c_str();
}
} // namespace

void PersistData::Import(Vorn::IFile* file) {
    MapFile* in = MapFile::From(file);
    if (!in) return;
    // The version decides which fields follow, so it is checked before any field of the record is
    // changed.
    const int v = in->Int("record version");
    if (in->Refused()) return;
    if (v < 1 || v > 6) {
        in->Refuse("record version", "outside 1-6");
        return;
    }
    // Each read moves the file on, so the order and the version tests are the format itself.
    // Version 1 has no fix-up strings, the second model name starts at 4, deferred creation at 5,
    // and the legacy word ends with 5.
    classId = in->Int("class id");
    modelName = SetName(*in, "model name", modelStore);
    secondModelName = v >= 4 ? SetName(*in, "second model name", secondModelStore) : nullptr;
    if (v < 6) {
        // A legacy word; unless -1 two floats follow. All are ignored.
        if (in->Int("legacy word") != -1) {
            in->Float("legacy value");
            in->Float("legacy value");
        }
    }
    flags = in->Word("map flags");
    for (int r = 0; r < 4; ++r) {
        matrix.row[r].x = in->Float("placement");
        matrix.row[r].y = in->Float("placement");
        matrix.row[r].z = in->Float("placement");
        matrix.row[r].w = in->Float("placement");
    }
    deferred = v >= 5 ? in->Int("deferred creation") : 0;
    version = in->Int("entity version");
    ImportScriptsAndEvents(file);
    instanceName = SetName(*in, "instance name", instanceStore);
    if (v >= 2) {
        const int k = in->Count("fix-up strings", 4);
        // All slots exist before reading starts, so string numbers stay valid and a failed block
        // leaves the remaining ones empty.
        fixups.assign(static_cast<std::size_t>(k), std::string());
        for (int i = 0; i < k && !in->Refused(); ++i) {
            std::vector<std::uint8_t> block;
            if (!in->Block("fix-up string", block)) break;
            // At most 255 characters: the string's buffer holds 256 bytes with its zero.
            std::string s = MapText(block);
            if (s.size() > 255) s.resize(255);
            fixups[static_cast<std::size_t>(i)] = std::move(s);
        }
    }
    ImportRawData(file);
    // Read only to move past it; the value is dropped.
    in->Word("trailer");
}

void PersistData::ImportScriptsAndEvents(Vorn::IFile* file) {
    MapFile* in = MapFile::From(file);
    if (!in) return;
    const int s = in->Count("scripts", 8);
    // Sized first so that a rejected script leaves an empty entry and the scripts after it keep
    // their numbers.
    scripts.assign(static_cast<std::size_t>(s), {});
    for (int i = 0; i < s && !in->Refused(); ++i) {
        std::vector<std::uint8_t> source, code;
        // The source text is read to reach the code behind it and is not kept.
        in->Block("script source", source);
        in->Block("script code", code);
        // Code that is not whole words is no script.
        if (code.size() % 4) continue;
        std::vector<int>& words = scripts[static_cast<std::size_t>(i)];
        words.resize(code.size() / 4);
        for (std::size_t w = 0; w < words.size(); ++w) {
            // Words are stored low byte first, so the bytes 1, 2, 0, 0 give 513. Widening before
            // the shift keeps the top byte out of a signed int's sign bit.
            std::uint32_t u = static_cast<std::uint32_t>(code[4 * w]) | static_cast<std::uint32_t>(code[4 * w + 1]) << 8 |
                              static_cast<std::uint32_t>(code[4 * w + 2]) << 16 |
                              static_cast<std::uint32_t>(code[4 * w + 3]) << 24;
            words[w] = static_cast<int>(u);
        }
    }
    // An event's choices and its priority, as both kinds of event end.
    auto readChoices = [in](auto& e, const char* what) {
        const int m = in->Count(what, 12);
        e.alternatives.resize(static_cast<std::size_t>(m));
        for (Alternative& a : e.alternatives) {
            a.script = in->Int("choice script");
            a.low = in->Int("choice low");
            a.high = in->Int("choice high");
        }
        e.priority = in->Int("priority");
    };
    // A flag event takes at least its four counts and words.
    const int f = in->Count("flag events", 16);
    flagEvents.assign(static_cast<std::size_t>(f), FlagEvent{});
    for (int i = 0; i < f && !in->Refused(); ++i) {
        FlagEvent& e = flagEvents[static_cast<std::size_t>(i)];
        const int c = in->Count("flag event conditions", 8);
        e.conditions.resize(static_cast<std::size_t>(c));
        for (Condition& k : e.conditions) {
            k.levelFlag = in->Int("condition flag");
            k.onTrue = in->Int("condition trigger-on-true");
        }
        e.repeatable = in->Int("repeatable");
        readChoices(e, "flag event choices");
    }
    // Plain events have no conditions or repeat word, just the choices and priority.
    const int n = in->Count("events", 8);
    events.assign(static_cast<std::size_t>(n), Event{});
    for (int i = 0; i < n && !in->Refused(); ++i) {
        readChoices(events[static_cast<std::size_t>(i)], "event choices");
    }
}

void PersistData::ImportRawData(Vorn::IFile* file) {
    MapFile* in = MapFile::From(file);
    if (!in) return;
    std::vector<std::uint8_t> block;
    // If the block cannot be read, the earlier data and cursor stay in place.
    if (!in->Block("instance data", block)) return;
    dataStore = std::move(block);
    // Points into dataStore, so it has to be taken after the move and again whenever the store is
    // replaced.
    instanceData = dataStore.data();
    instanceDataLength = static_cast<int>(dataStore.size());
    cursor = 0;
}

// Reads all the words or none. A short read zeroes the output, leaves the cursor and returns
// false: with 10 bytes and the cursor at 4, two words fail but one succeeds and moves it to 8.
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
        // Builds the word from its bytes, low one first, so the result does not depend on the
        // machine's byte order. Copying it with memcpy lets the same code fill ints and floats.
        for (int b = 0; b < 4; ++b) v |= static_cast<unsigned int>(instanceData[cursor++]) << (8 * b);
        std::memcpy(dst + 4 * w, &v, 4);
    }
    return true;
}

bool PersistData::ReadHeader(void* out) {
    return ReadWords(out, 1);
}
// A stored bool takes a full word, so out must have room for four bytes, not just a C++ bool.
bool PersistData::ReadBoolData(void* out) {
    return ReadWords(out, 1);
}
bool PersistData::ReadIntData(void* out) {
    return ReadWords(out, 1);
}
bool PersistData::ReadFloatData(void* out) {
    return ReadWords(out, 1);
}
// Writes three words, so out needs 12 bytes.
bool PersistData::ReadVectorData(void* out) {
    return ReadWords(out, 3);
}
bool PersistData::ReadEffectData(void* out) {
    return ReadWords(out, 2);
}

// Reads a length word and returns a pointer to that many bytes inside the store, good until the
// next import replaces it. With 12 bytes and the cursor at 0, a length of 8 returns offset 4 and
// moves the cursor to 12. A length of 0 gives a non-null pointer with size 0.
const unsigned char* PersistData::GetInstanceData(int& size) {
    size = 0;
    unsigned int n = 0;
    const int at = cursor;
    if (!ReadWords(&n, 1)) return nullptr;
    // Compared as unsigned, so a length with its top bit set counts as huge and is turned down.
    if (n > static_cast<unsigned int>(instanceDataLength - cursor)) {
        DbgPrint("ERROR: PersistData: data block of %u bytes past the end of the instance data\n", n);
        // Goes back to before the length word, so a failed call leaves the cursor where it was.
        cursor = at;
        return nullptr;
    }
    const unsigned char* p = instanceData + cursor;
    cursor += static_cast<int>(n);
    size = static_cast<int>(n);
    return p;
}

// A number out of range gives empty text and not null, so the result can be used as a string
// directly.
const char* PersistData::GetFixupString(int n) const {
    if (n < 0 || n >= static_cast<int>(fixups.size())) return "";
    return fixups[static_cast<std::size_t>(n)].c_str();
}

// A negative priority skips the priority test, and an equal one passes: an event of priority 3 is
// valid for 3 but not for 4. An event that is not repeatable is valid only while done is 0.
bool PersistData::FlagEventStillValid(int n, int priority) const {
    if (n < 0 || n >= static_cast<int>(flagEvents.size())) return false;
    const FlagEvent& e = flagEvents[static_cast<size_t>(n)];
    if (priority >= 0 && e.priority < priority) return false;
    return e.repeatable ? true : e.done == 0;
}

// Zero and negative values both read as false. A number out of range does too, so the caller
// cannot tell these cases apart.
bool PersistData::FlagEventTriggerOnTrue(int n, int k) const {
    if (n < 0 || n >= static_cast<int>(flagEvents.size())) return false;
    const FlagEvent& e = flagEvents[static_cast<size_t>(n)];
    if (k < 0 || k >= static_cast<int>(e.conditions.size())) return false;
    return e.conditions[static_cast<size_t>(k)].onTrue > 0;
}
