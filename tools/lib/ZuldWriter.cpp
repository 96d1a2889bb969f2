/*
 * Turns skeletons, animations and cutscenes held as plain structures into their binary forms, and
 * builds the demo's walker and intro cutscene from them. WriteSkeleton embeds the records made by
 * WriteAnimation, and both can note the offset of each named field so that FieldOffset and
 * PatchLe32 can alter the bytes later. StreamWriter appends timed chunks to one growing buffer, so
 * its calls must come in stream order, header first; DumpStream walks such a buffer and describes
 * it. IntroStream joins the two halves by taking its bone names and rest positions from WalkerRig.
 */
#include "tools/lib/ZuldWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Components/MathLib/quat.h"
#include "tools/lib/ByteWriter.h"

namespace tools {

namespace {
// Notes the current end of out as the field's offset, so it must be called just before the field's
// bytes are put. A null f turns the record off.
void Field(ZFields* f, const std::string& prefix, const char* name, const Bytes& out) {
    if (f) f->emplace_back(prefix + name, out.size());
}
void PutString(Bytes& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}
// A set bit means that the entry has no orientation stored at that key. Bits count from the
// lowest: entry 9 is bit 1 of byte 1. Without masks nothing is left out; with them there must be a
// row for each key.
bool Masked(const ZAnimation& a, size_t key, size_t entry) {
    if (a.masks.empty()) return false;
    return (a.masks[key][entry / 8] >> (entry % 8)) & 1;
}
// Saturates before the cast, since a value outside 16 bits would not survive the conversion.
// Halves round away from zero.
std::int16_t Clamp16(double v) {
    v = std::round(v);
    if (v > 32767) v = 32767;
    if (v < -32768) v = -32768;
    return static_cast<std::int16_t>(v);
}
} // namespace

// x, y and z are scaled for the range -1 to 1, while w gets 1024 so that it can hold values up to
// nearly 32; TurnRateKey depends on this with its w of 16.
ZOrient EncodeOrientation(float x, float y, float z, float w) {
    return {Clamp16(x * 32767.0), Clamp16(y * 32767.0), Clamp16(z * 32767.0), Clamp16(w * 1024.0)};
}

ZOrient RotationKey(float ax, float ay, float az, float angle) {
    // The library's quaternions keep w negative.
    const double s = std::sin(angle * 0.5), c = std::cos(angle * 0.5);
    // Negating all four parts leaves the rotation unchanged, because q and -q turn alike. The axis
    // must have unit length. An angle of 0 gives the key (0, 0, 0, -1024).
    return EncodeOrientation(static_cast<float>(-ax * s), static_cast<float>(-ay * s), static_cast<float>(-az * s),
                             static_cast<float>(-c));
}

ZOrient TurnRateKey(float radiansPerSecond) {
    // Read back through the bone's matrix, a key (0, y, 0, w) gives the
    // quaternion (0, -P/c, 0, -c) with P = y·w and c = sqrt(1 - y²): a turn
    // of 2·atan2(P, c²) for the whole pose. The movement for a frame step f
    // is f of that angle, so the pose's angle is the rate per second.
    constexpr double kW = 16.0;
    // The search works on the size of the rate alone; the sign is put back on y at the end.
    const double want = std::fabs(static_cast<double>(radiansPerSecond));
    auto rate = [&](double p) {
        const double y = p / kW, c2 = 1.0 - y * y;
        return 2.0 * std::atan2(p, c2);
    };
    // rate(p) grows steadily over this range, so halving it closes in on the p wanted. For a rate
    // of π/2, p must equal 1 - y², which gives p near 0.996 and y near 0.0623, stored as 2040. The
    // top, p = 8, gives about 2.95 radians per second, and larger rates end up there.
    double lo = 0.0, hi = 8.0;
    for (int i = 0; i < 100; ++i) {
        const double mid = 0.5 * (lo + hi);
        (rate(mid) < want ? lo : hi) = mid;
    }
    const double y = 0.5 * (lo + hi) / kW * (radiansPerSecond < 0 ? -1.0 : 1.0);
    return {0, Clamp16(y * 32767.0), 0, Clamp16(kW * 1024.0)};
}

ZAnimation ZAnimation::Rest(int entries, int keys) {
    ZAnimation a;
    for (int i = 0; i < entries; ++i) a.boneList.push_back(i);
    for (int k = 0; k < keys; ++k) {
        // Spreads the keys evenly from 0 to 1: three keys fall at 0, 0.5 and 1. A single key sits
        // at 0, which avoids dividing by zero.
        a.keyTimes.push_back(keys > 1 ? static_cast<float>(k) / static_cast<float>(keys - 1) : 0.0f);
        a.orient.emplace_back(static_cast<size_t>(entries));
        a.pos.emplace_back(static_cast<size_t>(entries));
    }
    return a;
}

// Must agree byte for byte with the key loops of WriteAnimation, which stores this size ahead of
// the data. An orientation takes 8 bytes unless masked, a position 12. Key 0 has positions for all
// entries, later keys just for the non-negative ones. The demo's Walk has 37 entries, 5 of them
// negative, and 5 keys: 1480 + 444 + 4 × 384 = 3460 bytes.
std::size_t KeyDataSize(const ZAnimation& a) {
    size_t size = 0, e = 0;
    for (int v : a.boneList) e += v >= 0;
    for (size_t k = 0; k < a.keyTimes.size(); ++k) {
        for (size_t i = 0; i < a.boneList.size(); ++i) size += Masked(a, k, i) ? 0 : 8;
        size += 12 * (k == 0 ? a.boneList.size() : e);
    }
    return size;
}

// Offsets noted in f count from the start of this record, under names that begin with p;
// WriteSkeleton moves them to their place in the whole file.
Bytes WriteAnimation(const ZAnimation& a, ZFields* f, const std::string& p) {
    Bytes out;
    Field(f, p, "header", out);
    PutLe32(out, static_cast<std::uint32_t>(a.header));
    Field(f, p, "priority", out);
    PutLe32(out, static_cast<std::uint32_t>(a.defaultPriority));
    Field(f, p, "timeStep", out);
    PutLeFloat(out, a.timeStep);
    PutLeFloat(out, a.blendIn);
    PutLeFloat(out, a.blendOut);
    PutLe32(out, static_cast<std::uint32_t>(a.animFlags));
    Field(f, p, "keyFlags", out);
    // Bit 3 announces the mask rows that follow the bone list, so it is set whenever the animation
    // has masks, whatever keyFlags says.
    PutLe16(out, static_cast<unsigned>(a.keyFlags | (a.masks.empty() ? 0 : 8)));
    Field(f, p, "N", out);
    PutLe32(out, static_cast<std::uint32_t>(a.boneList.size()));
    Field(f, p, "K", out);
    PutLe32(out, static_cast<std::uint32_t>(a.keyTimes.size()));
    Field(f, p, "movementEntry", out);
    PutLe32(out, static_cast<std::uint32_t>(a.movementEntry));
    Field(f, p, "keyDataSize", out);
    PutLe32(out, static_cast<std::uint32_t>(KeyDataSize(a)));
    Field(f, p, "boneList", out);
    for (int v : a.boneList) PutLe32(out, static_cast<std::uint32_t>(v));
    if (!a.masks.empty()) {
        Field(f, p, "masks", out);
        for (const auto& row : a.masks) out.insert(out.end(), row.begin(), row.end());
    }
    Field(f, p, "keyData", out);
    // Within a key all orientations come first, then the positions. orient and pos need a value
    // for every entry, even where it is left out here, because they are indexed by entry number.
    for (size_t k = 0; k < a.keyTimes.size(); ++k) {
        for (size_t i = 0; i < a.boneList.size(); ++i) {
            if (Masked(a, k, i)) continue;
            const ZOrient& o = a.orient[k][i];
            PutLe16(out, static_cast<std::uint16_t>(o.x));
            PutLe16(out, static_cast<std::uint16_t>(o.y));
            PutLe16(out, static_cast<std::uint16_t>(o.z));
            PutLe16(out, static_cast<std::uint16_t>(o.w));
        }
        for (size_t i = 0; i < a.boneList.size(); ++i) {
            // A negative entry, the complement of its bone number, stores its position at key 0
            // and not again. Masks have no say here: they drop orientations alone.
            if (k > 0 && a.boneList[i] < 0) continue;
            const ZPos& q = a.pos[k][i];
            PutLeFloat(out, q.x);
            PutLeFloat(out, q.y);
            PutLeFloat(out, q.z);
        }
    }
    Field(f, p, "keyTimes", out);
    for (float t : a.keyTimes) PutLeFloat(out, t);
    Field(f, p, "T", out);
    PutLe32(out, static_cast<std::uint32_t>(a.triggers.size()));
    // With no triggers the record holds just the zero count: the parameter total, the records and
    // the string block are all left out.
    if (!a.triggers.empty()) {
        size_t total = 0;
        for (const ZTrigger& t : a.triggers) total += t.params.size();
        Field(f, p, "P", out);
        PutLe32(out, static_cast<std::uint32_t>(total));
        Field(f, p, "triggers", out);
        for (const ZTrigger& t : a.triggers) {
            PutLeFloat(out, t.time);
            PutLe32(out, static_cast<std::uint32_t>(t.type));
            Field(f, p, "paramCount", out);
            PutLe32(out, static_cast<std::uint32_t>(t.params.size()));
            for (const ZTriggerParam& q : t.params) {
                PutLe32(out, static_cast<std::uint32_t>(q.carried0));
                PutLe32(out, static_cast<std::uint32_t>(q.carried1));
            }
        }
        // The strings stand apart from the fixed-size records, so their order is what ties them
        // together: for each trigger its name and kind, then the name and value of each parameter,
        // in the order of the records above.
        Bytes strings;
        for (const ZTrigger& t : a.triggers) {
            PutString(strings, t.name);
            PutString(strings, t.kind);
            for (const ZTriggerParam& q : t.params) {
                PutString(strings, q.name);
                PutString(strings, q.value);
            }
        }
        Field(f, p, "stringBlockSize", out);
        PutLe32(out, static_cast<std::uint32_t>(strings.size()));
        Field(f, p, "stringBlock", out);
        out.insert(out.end(), strings.begin(), strings.end());
    }
    Field(f, p, "F", out);
    PutLe32(out, static_cast<std::uint32_t>(a.flagChanges.size()));
    for (const ZFlagChange& c : a.flagChanges) {
        PutLe16(out, c.flag);
        PutLe16(out, c.state);
        PutLeFloat(out, c.time);
    }
    Field(f, p, "end", out);
    return out;
}

// The names and the animation records are matched by order alone, since both come from
// s.animations in turn. Pass a null f when no offsets are wanted.
Bytes WriteSkeleton(const ZSkeleton& s, ZFields* f) {
    Bytes out;
    const std::string p;
    Field(f, p, "header", out);
    PutLe32(out, static_cast<std::uint32_t>(s.header));
    Field(f, p, "title", out);
    PutString(out, s.title);
    Field(f, p, "B", out);
    PutLe32(out, static_cast<std::uint32_t>(s.boneNames.size()));
    Field(f, p, "boneNames", out);
    for (const std::string& n : s.boneNames) PutString(out, n);
    Field(f, p, "usage", out);
    // A bone beyond the end of the usage list gets 1, so the list may be shorter than the names
    // but the file still has one byte per bone.
    for (size_t i = 0; i < s.boneNames.size(); ++i) out.push_back(i < s.usage.size() ? s.usage[i] : 1);
    Field(f, p, "A", out);
    PutLe32(out, static_cast<std::uint32_t>(s.animations.size()));
    Field(f, p, "C", out);
    PutLe32(out, static_cast<std::uint32_t>(s.composites.size()));
    // Both blocks are gathered first because their sizes are written ahead of them. The first has
    // each animation's name with ".src" added; the second has the plain names, followed by each
    // composite's name and components. An empty component still leaves its zero byte.
    Bytes s1, s2;
    for (const auto& a : s.animations) PutString(s1, a.first + ".src");
    for (const auto& a : s.animations) PutString(s2, a.first);
    for (const ZComposite& c : s.composites) {
        PutString(s2, c.name);
        for (const std::string& n : c.components) PutString(s2, n);
    }
    Field(f, p, "S1", out);
    PutLe32(out, static_cast<std::uint32_t>(s1.size()));
    Field(f, p, "stringBlock", out);
    out.insert(out.end(), s1.begin(), s1.end());
    Field(f, p, "S2", out);
    PutLe32(out, static_cast<std::uint32_t>(s2.size()));
    Field(f, p, "nameBlock", out);
    out.insert(out.end(), s2.begin(), s2.end());
    Field(f, p, "movementBone", out);
    PutLe32(out, static_cast<std::uint32_t>(s.movementBone));
    for (const auto& a : s.animations) {
        ZFields inner;
        // The record's own offsets start at 0, so base is added to make them offsets in the file.
        // They carry the animation's name, as in "Walk.keyData".
        const size_t base = out.size();
        Bytes rec = WriteAnimation(a.second, f ? &inner : nullptr, a.first + ".");
        for (auto& fi : inner) f->emplace_back(fi.first, fi.second + base);
        out.insert(out.end(), rec.begin(), rec.end());
    }
    Field(f, p, "end", out);
    return out;
}

// Returns the first match, which matters for names noted several times, such as "paramCount" with
// several triggers. A missing name gives the largest size_t, and PatchLe32 then changes nothing.
std::size_t FieldOffset(const ZFields& fields, const std::string& name) {
    for (const auto& fi : fields)
        if (fi.first == name) return fi.second;
    return static_cast<std::size_t>(-1);
}

// Stops at the end of the data, so an offset in the last three bytes changes just the bytes that
// exist.
void PatchLe32(Bytes& data, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4 && offset + static_cast<size_t>(i) < data.size(); ++i)
        data[offset + static_cast<size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// ---------------------------------------------------------------- the walker

std::vector<int> WalkerRig::Parents() {
    // Bones 1 and 2 hang from the root. Bones 3 to 19 form a chain starting at 2; bone 20 starts a
    // second chain from 2, and each later bone follows the one before it.
    std::vector<int> parents(kBones);
    parents[0] = -1;
    parents[1] = 0;
    parents[2] = 0;
    for (int i = 3; i < kBones; ++i) parents[static_cast<size_t>(i)] = i < 20 ? i - 1 : (i == 20 ? 2 : i - 1);
    return parents;
}

// Each matrix is four rows of four with the translation in elements 12 to 14, where
// IntroStream::Write reads it. Bone 7, for example, is odd and 7 % 5 is 2, so it lies at (1.5, 0,
// 6) from its parent.
std::vector<std::vector<float>> WalkerRig::RestMatrices() {
    std::vector<std::vector<float>> m;
    m.push_back({1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1}); // y and z swapped
    m.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    for (int i = 2; i < kBones; ++i) {
        const float along = 4.0f + static_cast<float>(i % 5);
        const float side = (i % 2) ? 1.5f : -1.5f;
        m.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, side, 0, along, 1});
    }
    return m;
}

ZSkeleton WalkerRig::Skeleton() {
    ZSkeleton s;
    s.title = "Walker";
    for (int i = 0; i < kBones; ++i) s.boneNames.push_back(i == 0 ? "Root" : i == 1 ? "MovementDummy" : "Bone" + std::to_string(i));
    s.usage.assign(kBones, 1);
    // These two indexes need kBones to be at least 40. Neither bone is keyed by Walk or Wave.
    s.usage[38] = 0;
    s.usage[39] = 0;
    s.movementBone = 1;

    // Idle: 2 s, a slow sway of the body.
    ZAnimation idle;
    idle.timeStep = 0.5f;
    idle.blendIn = 0.25f;
    idle.blendOut = 0.25f;
    for (int b = 2; b < kBones; ++b) idle.boneList.push_back(b);
    // The first and last keys are the same pose, so the loop closes without a jump. At the middle
    // key the entries turn by 0, 0.05 or 0.1 radians in rotation.
    for (int k = 0; k < 3; ++k) {
        idle.keyTimes.push_back(0.5f * static_cast<float>(k));
        std::vector<ZOrient> o;
        for (size_t i = 0; i < idle.boneList.size(); ++i)
            o.push_back(RotationKey(0, 0, 1, (k == 1 ? 0.05f : 0.0f) * static_cast<float>(i % 3)));
        idle.orient.push_back(o);
        idle.pos.emplace_back(idle.boneList.size());
    }

    // Walk: a 1 s loop moving forward, footsteps at 0 and 0.5.
    ZAnimation walk;
    walk.timeStep = 1.0f;
    walk.blendIn = 0.25f;
    walk.blendOut = 0.25f;
    walk.boneList.push_back(1);
    // Bones 3, 10, 17, 24 and 31 go in as complements, bone 3 as -4, which keeps the bone number
    // readable while marking the entry as having a position at key 0 alone.
    for (int b = 2; b < 38; ++b) walk.boneList.push_back(b % 7 == 3 ? ~b : b); // some positions unkeyed
    // This is an index into boneList, not a bone number: entry 0 is bone 1, the skeleton's
    // movement bone, so that bone must stay first in the list.
    walk.movementEntry = 0;
    for (int k = 0; k < 5; ++k) {
        walk.keyTimes.push_back(0.25f * static_cast<float>(k));
        std::vector<ZOrient> o;
        std::vector<ZPos> q;
        for (size_t i = 0; i < walk.boneList.size(); ++i) {
            // Neighbouring entries swing in opposite directions, and odd keys oppose key 2. The
            // first and last keys are set to no swing so that the loop joins up.
            const float swing = (k % 2 ? 0.3f : -0.3f) * (i % 2 ? 1.0f : -1.0f);
            o.push_back(i == 0 ? ZOrient{} : RotationKey(1, 0, 0, k == 0 || k == 4 ? 0.0f : swing));
            // The movement entry holds the same forward speed at every key, not a distance that
            // grows, so the pace is even through the loop.
            q.push_back(i == 0 ? ZPos{0, 0, kWalkSpeed} : ZPos{});
        }
        walk.orient.push_back(o);
        walk.pos.push_back(q);
    }
    walk.triggers.push_back({"Footstep", "Footstep", 0.0f, 1, {}});
    walk.triggers.push_back({"Footstep", "Footstep", 0.5f, 2, {}});

    // Wave: the upper body, sparse keys, a sound at the wave's peak.
    ZAnimation wave;
    wave.defaultPriority = 1;
    wave.timeStep = 1.0f;
    wave.blendIn = 0.2f;
    wave.blendOut = 0.2f;
    for (int b = 20; b < 36; ++b) wave.boneList.push_back(b);
    // One bit per entry, rounded up to whole bytes: 16 entries need 2 bytes.
    const size_t n = wave.boneList.size(), m = (n + 7) / 8;
    for (int k = 0; k < 5; ++k) {
        wave.keyTimes.push_back(0.25f * static_cast<float>(k));
        std::vector<ZOrient> o;
        std::vector<std::uint8_t> mask(m, 0);
        for (size_t i = 0; i < n; ++i) {
            // A masked entry still gets its orientation here, to keep the indexes in step;
            // WriteAnimation drops it. At key 1 entries 0, 3, 6, 9, 12 and 15 are masked, making
            // the row 73, 146.
            o.push_back(RotationKey(0, 0, 1, 0.2f * static_cast<float>(k % 3) + 0.01f * static_cast<float>(i)));
            // Every third entry keys only on even keys; entry 1 skips key 0.
            if ((k % 2 && i % 3 == 0) || (k == 0 && i == 1)) mask[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
        }
        wave.orient.push_back(o);
        wave.pos.emplace_back(n);
        wave.masks.push_back(mask);
    }
    wave.triggers.push_back({"Sound", "Sound", 0.5f, 3, {{"sound", "wave.wav", 0, 0}}});
    // The flag goes up at 0.25 and down at 0.75, on either side of the sound at 0.5.
    wave.flagChanges.push_back({1, 1, 0.25f});
    wave.flagChanges.push_back({1, 0, 0.75f});

    s.animations.emplace_back("Idle", idle);
    s.animations.emplace_back("Walk", walk);
    s.animations.emplace_back("Wave", wave);
    ZComposite ww;
    ww.name = "WalkWave";
    // Components refer to animations by name, so these strings must match the names added above.
    ww.components[0] = "Walk";
    ww.components[1] = "Wave";
    s.composites.push_back(ww);
    return s;
}

// Not part of Skeleton(); a caller asks for it by itself. It keys the movement bone alone, with
// the same turn at both keys, so the rate stays constant from start to end.
ZAnimation WalkerRig::Turn() {
    ZAnimation turn;
    turn.defaultPriority = 2;
    turn.timeStep = 1.0f;
    turn.blendIn = 0.0f;
    turn.blendOut = 0.0f;
    turn.boneList = {1};
    turn.movementEntry = 0;
    for (int k = 0; k < 2; ++k) {
        turn.keyTimes.push_back(static_cast<float>(k));
        turn.orient.push_back({TurnRateKey(kTurnRate)});
        turn.pos.push_back({ZPos{}});
    }
    return turn;
}

} // namespace tools

// ---------------------------------------------------------------- cutscene streams

namespace tools {

namespace {
// Reads exactly four characters, so the tag must have at least four.
void PutTag(Bytes& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}
// Makes the 12 bytes that start each chunk. size covers the payload alone, and a reader steps over
// a chunk by adding it to the end of this header.
void ChunkHeader(Bytes& out, const char* tag, std::uint32_t size, float time) {
    PutTag(out, tag);
    PutLe32(out, size);
    PutLeFloat(out, time);
}
// What a table's own Write puts out, caught in memory.
template <class T> Bytes Written(const T& table) {
    char* buffer = nullptr;
    size_t length = 0;
    std::FILE* f = open_memstream(&buffer, &length);
    Bytes out;
    if (!f) return out;
    const bool ok = table.Write(f);
    // The buffer and its length are final only once the stream is closed, so this must come before
    // the copy. The buffer was allocated by open_memstream and has to be freed here whether or not
    // the write succeeded.
    std::fclose(f);
    if (ok) out.assign(buffer, buffer + length);
    std::free(buffer);
    return out;
}
} // namespace

// The name block takes every bone name with its zero, while the translator's count comes from the
// indices alone; the two lists of an entity are expected to pair up by position.
std::unique_ptr<ZULD::SAFEntityTranslator> MakeEntityTable(const std::vector<ZStreamEntity>& entities, int transforms) {
    auto t = std::make_unique<ZULD::SAFEntityTranslator>();
    t->numEntities = static_cast<std::int32_t>(entities.size());
    t->numTransforms = transforms;
    for (const ZStreamEntity& e : entities) {
        for (const std::string& b : e.bones) {
            t->nameBlock.insert(t->nameBlock.end(), b.begin(), b.end());
            t->nameBlock.push_back('\0');
        }
        ZULD::BoneTranslator bt;
        bt.count = static_cast<std::int32_t>(e.indices.size());
        bt.indices.assign(e.indices.begin(), e.indices.end());
        t->translators.push_back(std::move(bt));
    }
    t->nameBlockSize = static_cast<std::int32_t>(t->nameBlock.size());
    // The max keeps a negative transform count from turning into a huge size.
    t->binding.assign(static_cast<size_t>(std::max(transforms, 0)), nullptr);
    // Called last, once the name block has stopped growing and the counts are set.
    t->AssignNames();
    return t;
}

// Names and indexes are stored in the order given: "Wide" and "Close" make a block of 5 + 6 = 11
// bytes. Each index is the transform that moves the camera.
std::unique_ptr<ZULD::SAFCameraTable> MakeCameraTable(const std::vector<std::pair<std::string, int>>& cameras) {
    auto t = std::make_unique<ZULD::SAFCameraTable>();
    t->numCameras = static_cast<std::int32_t>(cameras.size());
    for (const auto& [name, index] : cameras) {
        t->nameBlock.insert(t->nameBlock.end(), name.begin(), name.end());
        t->nameBlock.push_back('\0');
        ZULD::CameraTableEntry e;
        e.index = index;
        t->entries.push_back(e);
    }
    t->nameBlockSize = static_cast<std::int32_t>(t->nameBlock.size());
    t->AssignNames();
    return t;
}

ZULD::SAFHeader MakeStreamHeader(int fps, int transforms, int vertices, int cameras, int frames, float aspect) {
    ZULD::SAFHeader h;
    h.words[ZULD::SAFHeader::kFramesPerSecond] = fps;
    h.words[ZULD::SAFHeader::kTransforms] = transforms;
    h.words[ZULD::SAFHeader::kVertices] = vertices;
    h.words[ZULD::SAFHeader::kCameras] = cameras;
    h.words[ZULD::SAFHeader::kFrames] = frames;
    h.SetAspectRatio(aspect);
    return h;
}

// If the table's own Write fails, the result is empty bytes rather than an error.
Bytes WriteTable(const ZULD::SAFHeader& header) { return Written(header); }
Bytes WriteTable(const ZULD::SAFEntityTranslator& table) { return Written(table); }
Bytes WriteTable(const ZULD::SAFCameraTable& table) { return Written(table); }

void StreamWriter::Raw(const char* tag, float time, const Bytes& payload) {
    RawSized(tag, static_cast<std::uint32_t>(payload.size()), time, payload);
}

// The announced size is taken as given and not compared with the payload. The next chunk is found
// by that size, so the two must agree for the stream to be walked past this point.
void StreamWriter::RawSized(const char* tag, std::uint32_t size, float time, const Bytes& payload) {
    ChunkHeader(bytes, tag, size, time);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
}

// Each table chunk announces the table's Size() and carries what its Write
// puts out.
void StreamWriter::Header(const ZULD::SAFHeader& h, float time, const char* tag) {
    RawSized(tag, static_cast<std::uint32_t>(h.Size()), time, WriteTable(h));
}

void StreamWriter::Entities(const ZULD::SAFEntityTranslator& table, float time) {
    RawSized("ENTR", static_cast<std::uint32_t>(table.Size()), time, WriteTable(table));
}

void StreamWriter::Cameras(const ZULD::SAFCameraTable& table, float time) {
    RawSized("CAMS", static_cast<std::uint32_t>(table.Size()), time, WriteTable(table));
}

// All orientations come first, then all positions, 20 bytes per transform when the lists are
// equally long. No count is stored, so the lists should match the transform count in the stream
// header.
void StreamWriter::Transforms(float time, const std::vector<ZOrient>& orient, const std::vector<ZPos>& pos) {
    Bytes p;
    for (const ZOrient& o : orient)
        for (std::int16_t v : {o.x, o.y, o.z, o.w}) PutLe16(p, static_cast<std::uint16_t>(v));
    for (const ZPos& q : pos)
        for (float v : {q.x, q.y, q.z}) PutLeFloat(p, v);
    Raw("TRAN", time, p);
}

void StreamWriter::Vertices(float time, const std::vector<float>& values) {
    Bytes p;
    for (float v : values) PutLeFloat(p, v);
    Raw("VERT", time, p);
}

void StreamWriter::VertexDeltas(float time, const std::vector<std::int16_t>& deltas) {
    Bytes p;
    for (std::int16_t v : deltas) PutLe16(p, static_cast<std::uint16_t>(v));
    Raw("VDEL", time, p);
}

void StreamWriter::CameraValues(float time, const std::vector<float>& values) {
    Bytes p;
    for (float v : values) PutLeFloat(p, v);
    Raw("CAMD", time, p);
}

// Unlike a trigger in an animation record, this one has no time, since the chunk header carries
// it, and no string block size, since the strings run to the end of the payload. The intro's
// camera switch takes 8 + 8 bytes, then strings of 15, 7, 7 and 6, in all 51.
Bytes WriteStreamTrigger(const ZTrigger& t) {
    Bytes p;
    PutLe32(p, static_cast<std::uint32_t>(t.type));
    PutLe32(p, static_cast<std::uint32_t>(t.params.size()));
    for (const ZTriggerParam& q : t.params) {
        PutLe32(p, static_cast<std::uint32_t>(q.carried0));
        PutLe32(p, static_cast<std::uint32_t>(q.carried1));
    }
    PutString(p, t.name);
    PutString(p, t.kind);
    for (const ZTriggerParam& q : t.params) {
        PutString(p, q.name);
        PutString(p, q.value);
    }
    return p;
}

void StreamWriter::Trigger(const ZTrigger& t) { Raw("TRIG", t.time, WriteStreamTrigger(t)); }

// Returns false at the first chunk that does not fit, leaving in text what was described up to
// there. An empty stream gives true and adds nothing.
bool DumpStream(const Bytes& s, std::string& text) {
    size_t at = 0;
    char line[512];
    // Does no bounds check; the callers below compare sizes before reading.
    auto le32 = [&s](size_t o) {
        return static_cast<std::uint32_t>(s[o]) | static_cast<std::uint32_t>(s[o + 1]) << 8 |
               static_cast<std::uint32_t>(s[o + 2]) << 16 | static_cast<std::uint32_t>(s[o + 3]) << 24;
    };
    auto i32 = [&](size_t o) { return static_cast<std::int32_t>(le32(o)); };
    auto f32 = [&](size_t o) {
        const std::uint32_t u = le32(o);
        float f;
        std::memcpy(&f, &u, sizeof f);
        return static_cast<double>(f);
    };
    // Names of a block in turn, within the block.
    auto names = [&s](size_t from, size_t end) {
        std::vector<std::string> out;
        // A last name without its zero is cut off at end, so the scan does not leave the block.
        while (from < end) {
            size_t z = from;
            while (z < end && s[z]) ++z;
            out.emplace_back(reinterpret_cast<const char*>(&s[from]), z - from);
            from = z + 1;
        }
        return out;
    };
    for (int n = 0; at < s.size(); ++n) {
        if (s.size() - at < 12) {
            text += "truncated chunk header\n";
            return false;
        }
        std::string tag;
        for (int i = 0; i < 4; ++i) {
            const char c = static_cast<char>(s[at + static_cast<size_t>(i)]);
            tag += (c >= 32 && c < 127) ? c : '?';
        }
        const std::uint32_t size = le32(at + 4);
        const double time = f32(at + 8);
        std::snprintf(line, sizeof line, "%8zu %s %6u bytes at %8.4f s", at, tag.c_str(), size, time);
        text += line;
        at += 12;
        // Compares with the bytes left instead of adding size to the position, so a huge size
        // cannot wrap round.
        if (size > s.size() - at) {
            text += ": payload runs past the end\n";
            return false;
        }
        const size_t end = at + size;
        std::string info;
        // The first chunk is taken for the header whatever its tag, provided it has the seven
        // words printed here.
        if (n == 0 && size >= 28) {
            std::snprintf(line, sizeof line, ": header, %d fps, aspect %g, E %d, V %d, C %d, %d frames", i32(at + 4),
                          f32(at + 8), i32(at + 12), i32(at + 16), i32(at + 20), i32(at + 24));
            info = line;
        } else if ((tag == "ENTR" || tag == "CAMS") && size >= 8) {
            const std::int32_t count = i32(at), block = i32(at + 4);
            // The names follow three words in an entity table and two in a camera table. In both
            // the second word is the length of the name block.
            const size_t blockAt = at + (tag == "ENTR" ? 12 : 8);
            if (block >= 0 && blockAt + static_cast<size_t>(block) <= end) {
                const auto list = names(blockAt, blockAt + static_cast<size_t>(block));
                std::snprintf(line, sizeof line, ": %d %s:", count, tag == "ENTR" ? "entities" : "cameras");
                info = line;
                for (const std::string& name : list) info += " \"" + name + "\"";
            } else {
                info = ": bad name block";
            }
        } else if (tag == "TRIG" && size >= 8) {
            const std::int32_t p = i32(at + 4);
            // Skips the type, the count and 8 bytes per parameter. A negative count is treated as
            // 0 here, and the test below then lists no names.
            const size_t strings = at + 8 + 8 * static_cast<size_t>(p < 0 ? 0 : p);
            std::snprintf(line, sizeof line, ": type %d, %d parameters:", i32(at), p);
            info = line;
            if (p >= 0 && strings <= end)
                for (const std::string& name : names(strings, end)) info += " \"" + name + "\"";
        }
        text += info + "\n";
        // Moves on by the announced size, so chunks of unknown kinds are passed over with just
        // their tag, size and time listed.
        at = end;
    }
    return true;
}

} // namespace tools

// ---------------------------------------------------------------- the demo cutscene

namespace tools {

namespace {
// The vector must not be zero, as its length is the divisor.
void Normalise(float v[3]) {
    const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i) v[i] /= n;
}
// out must be a different array from a and b, because its first elements are written before the
// inputs are last read.
void CrossInto(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
} // namespace

// Fills out with the camera's right, up and forward directions and its position, in world axes.
// Camera 0 makes one full circle of radius 420 in kFrames frames, from (920, 220, 500) through
// (80, 220, 500) halfway; the other stands still.
void IntroStream::CameraAt(int camera, int frame, float out[4][3]) {
    // Room A spans x and z from 0 to 1000; its middle at walker height.
    const float target[3] = {500.0f, 100.0f, 500.0f};
    float eye[3];
    if (camera == 0) {
        const double a = 2.0 * 3.14159265358979323846 * frame / kFrames;
        eye[0] = static_cast<float>(500.0 + 420.0 * std::cos(a));
        eye[1] = 220.0f;
        eye[2] = static_cast<float>(500.0 + 420.0 * std::sin(a));
    } else {
        eye[0] = 330.0f;
        eye[1] = 160.0f;
        eye[2] = 330.0f;
    }
    float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    Normalise(f);
    const float up[3] = {0.0f, 1.0f, 0.0f};
    float r[3], u[3];
    // Right is up × forward, which would be zero if the camera looked straight up or down; neither
    // path does. The second cross product needs no scaling, since f and r are perpendicular unit
    // vectors.
    CrossInto(up, f, r);
    Normalise(r);
    CrossInto(f, r, u);
    for (int i = 0; i < 3; ++i) {
        out[0][i] = r[i];
        out[1][i] = u[i];
        out[2][i] = f[i];
        out[3][i] = eye[i];
    }
}

Bytes IntroStream::Write() {
    StreamWriter w;
    w.Header(MakeStreamHeader(kFps, kTransforms, 0, 2, kFrames));
    const ZSkeleton rig = WalkerRig::Skeleton();
    ZStreamEntity walker;
    walker.bones.push_back("Walker01");
    // Transform 1 moves the walker as a whole, and bone b uses transform b + 1, so bone 5 is at 6.
    // The root bone is left out. kTransforms must therefore be greater than kBones.
    walker.indices.push_back(1);
    for (int b = 1; b < WalkerRig::kBones; ++b) {
        walker.bones.push_back(rig.boneNames[static_cast<size_t>(b)]);
        walker.indices.push_back(b + 1);
    }
    w.Entities(*MakeEntityTable({walker}, kTransforms));
    w.Cameras(*MakeCameraTable({{"Wide", kWideTransform}, {"Close", kCloseTransform}}));
    const auto rest = WalkerRig::RestMatrices();
    // Runs to kFrames inclusive, so there is one more pose than kFrames and the last falls at the
    // very end of the cutscene.
    for (int k = 0; k <= kFrames; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(kFps);
        // The switch comes halfway, ahead of the transforms of the same time.
        if (k == kFrames / 2)
            w.Trigger({"SwitchToCamera", "Camera", t, 0, {{"camera", "Close", 0, 0}}});
        std::vector<ZOrient> orient(static_cast<size_t>(kTransforms));
        std::vector<ZPos> pos(static_cast<size_t>(kTransforms));
        // The walker crosses the room's middle; the stream's y and z are the
        // world's z and y.
        pos[1] = ZPos{300.0f + 400.0f * static_cast<float>(k) / kFrames, 500.0f, 0.0f};
        // The bones keep their rest positions and default orientations throughout; just the
        // walker's own transform moves.
        for (int b = 1; b < WalkerRig::kBones; ++b) {
            const auto& m = rest[static_cast<size_t>(b)];
            pos[static_cast<size_t>(b + 1)] = ZPos{m[12], m[13], m[14]};
        }
        for (int c = 0; c < 2; ++c) {
            float basis[4][3];
            CameraAt(c, k, basis);
            // The game places a camera at (stream matrix × S) with its
            // third row negated: undo both on the wanted world matrix.
            MathLib::Matrix m;
            // Exchanging y and z mirrors the basis, and negating the third row mirrors it back, so
            // the matrix is a proper rotation that a quaternion can hold. Changing one without the
            // other would break that.
            const float rows[3][3] = {{basis[0][0], basis[0][2], basis[0][1]},
                                      {basis[1][0], basis[1][2], basis[1][1]},
                                      {-basis[2][0], -basis[2][2], -basis[2][1]}};
            for (int i = 0; i < 3; ++i) m.row[i] = MathLib::Vec4f{rows[i][0], rows[i][1], rows[i][2], 0.0f};
            m.row[3] = MathLib::Vec4f{0, 0, 0, 1};
            const MathLib::Quat q(m);
            const size_t at = static_cast<size_t>(c == 0 ? kWideTransform : kCloseTransform);
            orient[at] = EncodeOrientation(q.x, q.y, q.z, q.w);
            // The position takes the same exchange of y and z as the rows, but no sign change.
            pos[at] = ZPos{basis[3][0], basis[3][2], basis[3][1]};
        }
        w.Transforms(t, orient, pos);
        // One value per camera, in the order of the camera table: Wide, then Close.
        w.CameraValues(t, {kWideFov, kCloseFov});
    }
    // A chunk of a kind the game does not know, skipped by its size; as the
    // last chunk it ends the cutscene once its time, 4 s, has come.
    w.Raw("NOTE", static_cast<float>(kFrames) / kFps, BytesOf("demo stream"));
    return w.bytes;
}

} // namespace tools
