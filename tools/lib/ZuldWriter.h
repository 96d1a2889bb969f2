// Writes skeleton templates (".skt") and animation files (".kfa"), and the
// demo walker rig built from them. Every field written is recorded by name
// and offset so tests can truncate or patch a file at a chosen field.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/DemoBuilder.h"

namespace tools {

struct ZOrient {
    std::int16_t x = 0, y = 0, z = 0, w = -1024; // identity
};
struct ZPos {
    float x = 0, y = 0, z = 0;
};

// A quaternion (unit or not) as stored: x, y, z in 1/32767, w in 1/1024.
ZOrient EncodeOrientation(float x, float y, float z, float w);
// A rotation of `angle` radians about a unit axis, as a key.
ZOrient RotationKey(float ax, float ay, float az, float angle);
// A movement key that turns the entity at `radiansPerSecond` about y: the
// root movement reads the key back through the movement bone's matrix and
// scales only w by the frame step, so x, y, z are small and w is large.
ZOrient TurnRateKey(float radiansPerSecond);

struct ZTriggerParam {
    std::string name, value;
    int carried0 = 0, carried1 = 0;
};
struct ZTrigger {
    std::string name, kind;
    float time = 0;
    int type = 0;
    std::vector<ZTriggerParam> params;
};
struct ZFlagChange {
    std::uint16_t flag = 0, state = 0;
    float time = 0;
};

// One animation record. orient[k][i] and pos[k][i] give every entry in
// every key; the writer stores only what the layout keeps (no orientation
// where key k's mask bit i is set; after key 0, no position for negative
// entries).
struct ZAnimation {
    int header = 0;
    int defaultPriority = 0;
    float timeStep = 1.0f;
    float blendIn = 0.25f;
    float blendOut = 0.25f;
    int animFlags = 0;
    std::uint16_t keyFlags = 0; // bit 3 set by the writer when masks exist
    std::vector<int> boneList;
    int movementEntry = -1;
    std::vector<float> keyTimes;
    std::vector<std::vector<ZOrient>> orient;
    std::vector<std::vector<ZPos>> pos;
    std::vector<std::vector<std::uint8_t>> masks; // per key, (N + 7) / 8 bytes; empty: none
    std::vector<ZTrigger> triggers;
    std::vector<ZFlagChange> flagChanges;

    // An animation of n entries (bones 0 .. n-1) and k keys evenly timed
    // over 0 .. 1, every key at rest.
    static ZAnimation Rest(int entries, int keys);
};

struct ZComposite {
    std::string name;
    std::string components[6];
};

struct ZSkeleton {
    int header = 0x534B54;
    std::string title = "skeleton";
    std::vector<std::string> boneNames;
    std::vector<std::uint8_t> usage; // one per bone
    std::vector<std::pair<std::string, ZAnimation>> animations;
    std::vector<ZComposite> composites;
    int movementBone = -1;
};

// Field names and their offsets in the bytes last written, in order.
using ZFields = std::vector<std::pair<std::string, std::size_t>>;

// Key data bytes the layout walks for a record.
std::size_t KeyDataSize(const ZAnimation& a);

Bytes WriteAnimation(const ZAnimation& a, ZFields* fields = nullptr, const std::string& prefix = "");
Bytes WriteSkeleton(const ZSkeleton& s, ZFields* fields = nullptr);
// The offset of a recorded field; npos when absent.
std::size_t FieldOffset(const ZFields& fields, const std::string& name);
// Overwrites the 32-bit little-endian word at offset.
void PatchLe32(Bytes& data, std::size_t offset, std::uint32_t value);

// The demo walker: "Walker.skt" (40 bones, movement bone 1) and its
// "Turn.kfa", with the rates they move at.
struct WalkerRig {
    static constexpr int kBones = 40;
    static constexpr float kWalkSpeed = 120.0f;    // units per second, forward (+z)
    static constexpr float kTurnRate = 1.5707964f; // radians per second
    static ZSkeleton Skeleton();
    static ZAnimation Turn();
    // The bind-pose local matrices of the rig, row-major 4x4 each: bone 0
    // the root axis swap, bone 1 (the movement bone) the identity, the rest
    // a translation along their parent.
    static std::vector<std::vector<float>> RestMatrices();
    static std::vector<int> Parents();
};

} // namespace tools
