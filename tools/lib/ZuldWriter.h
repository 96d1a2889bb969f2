// Writes skeleton templates (".skt") and animation files (".kfa"), and the
// demo walker rig built from them. Every field written is recorded by name
// and offset so tests can truncate or patch a file at a chosen field.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Components/Zuld/AnimationStream.h"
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
// takes the frame step's fraction of its angle, so the pose turns by the
// rate (x, y, z are small and w is large).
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

// ---- cutscene streams

// One stream entity: its bone names (bone 0 is the entity, named by its
// instance) and the transform index of each.
struct ZStreamEntity {
    std::vector<std::string> bones;
    std::vector<int> indices;
};

// The tables as the game reads them; their name pointers point into the
// table's own name block.
std::unique_ptr<ZULD::SAFEntityTranslator> MakeEntityTable(const std::vector<ZStreamEntity>& entities,
                                                            int transforms);
std::unique_ptr<ZULD::SAFCameraTable> MakeCameraTable(const std::vector<std::pair<std::string, int>>& cameras);
// A header: fps frames a second, E transforms, V vertices, C cameras,
// frame count, camera aspect ratio.
ZULD::SAFHeader MakeStreamHeader(int fps, int transforms, int vertices, int cameras, int frames,
                                 float aspect = 4.0f / 3.0f);

// A table's payload as its own Write puts it out.
Bytes WriteTable(const ZULD::SAFHeader& header);
Bytes WriteTable(const ZULD::SAFEntityTranslator& table);
Bytes WriteTable(const ZULD::SAFCameraTable& table);

// A cutscene stream, chunk by chunk in the order added (the caller keeps
// the times non-decreasing).
class StreamWriter {
public:
    // The first chunk; its tag is not read by the game.
    void Header(const ZULD::SAFHeader& h, float time = 0.0f, const char* tag = "SAFH");
    void Entities(const ZULD::SAFEntityTranslator& table, float time = 0.0f);
    void Cameras(const ZULD::SAFCameraTable& table, float time = 0.0f);
    // One orientation and one position per transform.
    void Transforms(float time, const std::vector<ZOrient>& orient, const std::vector<ZPos>& pos);
    // Six floats per vertex.
    void Vertices(float time, const std::vector<float>& values);
    // Six deltas per vertex.
    void VertexDeltas(float time, const std::vector<std::int16_t>& deltas);
    void CameraValues(float time, const std::vector<float>& values);
    void Trigger(const ZTrigger& t);
    // Any chunk as given (unknown kinds, damaged payloads).
    void Raw(const char* tag, float time, const Bytes& payload);
    // A chunk header announcing `size` bytes, followed by the payload given
    // (which may be shorter).
    void RawSized(const char* tag, std::uint32_t size, float time, const Bytes& payload);

    Bytes bytes;
};

// The demo's cutscene "Intro01" (level 1-01): 4 s at 30 frames a second;
// the walker instance "Walker01" and its bones, two cameras ("Wide" circles
// room A, "Close" looks at its middle), a switch to "Close" at 2 s and an
// unknown chunk at the end.
struct IntroStream {
    static constexpr int kFps = 30;
    static constexpr int kFrames = 120;
    static constexpr int kWideTransform = WalkerRig::kBones + 1;
    static constexpr int kCloseTransform = WalkerRig::kBones + 2;
    static constexpr int kTransforms = WalkerRig::kBones + 3;
    static constexpr float kWideFov = 1.5707964f;  // 90 degrees across
    static constexpr float kCloseFov = 0.8726646f; // 50 degrees across
    static Bytes Write();
    // The world placement a camera transform is meant to give at frame k
    // (rows: right, up, forward, position).
    static void CameraAt(int camera, int frame, float out[4][3]);
};

// The payload of a trigger chunk.
Bytes WriteStreamTrigger(const ZTrigger& t);

// One line per chunk of a stream (tag, size, time and what it holds); false
// with the line where it stops when the stream is damaged.
bool DumpStream(const Bytes& stream, std::string& text);

} // namespace tools
