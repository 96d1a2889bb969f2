// Cutscene streams: a file of timed chunks carrying, frame by frame, the
// transforms of a scene's entities and bones, its camera values, vertex
// frames and triggers, after a header and two tables naming the entities,
// their bones and the cameras. The stream is read as playback advances and
// keeps the two latest frames of each kind to interpolate between them.
// The tables also write themselves, for the tool that makes streams.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Components/MathLib/matrix.h"

namespace ZULD {

class ZULDFile;

// One camera value of a frame (the horizontal field of view in radians).
typedef float SAFCamera;

// The stream header: seven 32-bit words.
class SAFHeader {
public:
    static constexpr int kWords = 7;
    static constexpr int kBytes = 28;
    enum Word { kUnused = 0, kFramesPerSecond, kAspect, kTransforms, kVertices, kCameras, kFrames };

    virtual ~SAFHeader() {}
    virtual int Size() const { return kBytes; }
    virtual bool Write(std::FILE* out) const;

    int FramesPerSecond() const { return words[kFramesPerSecond]; }
    // Word 2 holds a float32.
    float AspectRatio() const;
    void SetAspectRatio(float aspect);
    int NumTransforms() const { return words[kTransforms]; }
    int NumVertices() const { return words[kVertices]; }
    int NumCameras() const { return words[kCameras]; }
    int NumFrames() const { return words[kFrames]; }

    std::int32_t words[kWords] = {};
};

// One entity's bones: their names (into the table's name block) and the
// transform index of each in the stream's frames. Bone 0 is the entity.
class BoneTranslator {
public:
    int Size() const { return 4 + 4 * count; }
    bool Write(std::FILE* out) const;

    const char* name = "";
    std::int32_t count = 0;
    std::vector<const char*> boneNames;
    std::vector<std::int32_t> indices;
};

// The stream's entity table ("ENTR").
class SAFEntityTranslator {
public:
    SAFEntityTranslator() = default;
    // The names point into the table's own block: no copies.
    SAFEntityTranslator(SAFEntityTranslator const&) = delete;
    SAFEntityTranslator& operator=(SAFEntityTranslator const&) = delete;
    virtual ~SAFEntityTranslator() {}
    virtual int Size() const;
    virtual bool Write(std::FILE* out) const;

    // Reads a payload of `size` bytes; the binding table gets `transforms`
    // entries. Counts, the name block and the translators are checked
    // against the payload: false (with the reason) when they do not fit,
    // and the table must not be used. Names missing from the block are
    // empty.
    bool Read(ZULDFile* file, std::uint32_t size, int transforms, const char*& reason);
    // Gives every translator its name and bone names from the name block
    // (after building the table by hand).
    void AssignNames();

    std::int32_t numEntities = 0;
    std::vector<BoneTranslator> translators;
    std::int32_t nameBlockSize = 0;
    std::vector<char> nameBlock;
    bool mapped = false;
    std::int32_t numTransforms = 0;
    // Per stream transform, the model matrix it is copied into (null when
    // unbound).
    std::vector<MathLib::Matrix*> binding;
};

class CameraTableEntry {
public:
    int Size() const { return 4; }
    bool Write(std::FILE* out) const;

    const char* name = "";
    std::int32_t index = 0;
};

// The stream's camera table ("CAMS").
class SAFCameraTable {
public:
    SAFCameraTable() = default;
    SAFCameraTable(SAFCameraTable const&) = delete;
    SAFCameraTable& operator=(SAFCameraTable const&) = delete;
    virtual ~SAFCameraTable() {}
    virtual int Size() const;
    virtual bool Write(std::FILE* out) const;

    // As SAFEntityTranslator::Read.
    bool Read(ZULDFile* file, std::uint32_t size, const char*& reason);
    void AssignNames();

    std::int32_t numCameras = 0;
    std::vector<CameraTableEntry> entries;
    std::int32_t nameBlockSize = 0;
    std::vector<char> nameBlock;
};

class AnimationStream {
public:
    // Limit on one frame's data (all three kinds): a header asking for more
    // is refused.
    static constexpr std::uint64_t kMaxFrameBytes = 4u << 20;

    // Reads the header chunk. A header that is short or out of range leaves
    // the stream refused (IsValid false, with a message); it then plays
    // nothing.
    explicit AnimationStream(ZULDFile* file);
    ~AnimationStream();
    AnimationStream(AnimationStream const&) = delete;
    AnimationStream& operator=(AnimationStream const&) = delete;

    // Advances by dt seconds, applies the chunks that came due, writes the
    // interpolated transforms 1 to E-1 into matrices (E entries) and the
    // interpolated camera values into cameras (C entries, may be null).
    // False once the file is at its end.
    bool Process(float dt, MathLib::Matrix* matrices, void* vertices, SAFCamera* cameras);

    bool IsValid() const { return valid; }
    SAFHeader const& GetHeader() const { return header; }
    SAFEntityTranslator* GetEntityTable() const { return entityTable; }
    SAFCameraTable* GetCameraTable() const { return cameraTable; }
    float GetPlayTime() const { return playTime; }
    // The vertex frame at or after the play time (6·V floats).
    const float* GetVertices() const { return vertices[1 - vertexIndex].data(); }

    // The chunk read last.
    char tag[4] = {};
    std::uint32_t size = 0;
    float time = 0.0f;

private:
    bool ReadChunkHeader();
    void HandleChunk();
    void ReadTrigger();

    SAFHeader header;
    SAFEntityTranslator* entityTable = nullptr;
    SAFCameraTable* cameraTable = nullptr;
    ZULDFile* file;
    int transformIndex = 0;
    float transformTime = 0.0f; // of the newer transform frame
    int transformFrames = 0;    // transform frames read
    std::vector<std::int16_t> orientations[2];
    std::vector<float> positions[2];
    int vertexIndex = 0;
    std::vector<float> vertices[2];
    std::vector<std::int16_t> vertexDeltas;
    int cameraIndex = 0;
    std::vector<float> cameraValues[2];
    float playTime = 0.0f;
    bool valid = false;
};

} // namespace ZULD
