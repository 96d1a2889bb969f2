// Cutscene streams and their entity and camera tables.
#include "Components/Zuld/AnimationStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Components/MathLib/quat.h"
#include "Components/Zuld/TriggerHandlerList.h"
#include "Components/Zuld/Zuld.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"
#include "platform/host/GameWarnings.h"

namespace ZULD {

namespace {

// Reads a cutscene from a ZULDFile as timed chunks and turns the frames on either side of the play
// time into matrices and camera values. The constructor takes the header chunk and sizes the
// buffers from its counts; after that, Process advances the play time, and ReadChunkHeader and
// HandleChunk run in turn until a chunk lies ahead of it. The tag, size and time members carry the
// current chunk between them, and a handler must leave the file just past the payload or the next
// header is misread. Frame data sits in pairs of buffers whose index names the older one, which
// the next frame overwrites.
constexpr float kOrientationScale = 1.0f / 32767.0f;
constexpr float kWScale = 1.0f / 1024.0f;
constexpr float kPositionDeltaScale = 0.01f;
constexpr float kNormalDeltaScale = 1.0f / 16383.0f;
// The identity as a stored key (the library keeps w negative).
constexpr std::int16_t kIdentityKey[4] = {0, 0, 0, -1024};

// Writes the word low byte first by shifting, so the output does not depend on the host's byte
// order. A null file counts as a failed write, which the table writers pass up.
bool PutWord(std::FILE* out, std::int32_t v) {
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    return out && std::fwrite(b, 1, 4, out) == 4;
}

// An empty block succeeds without calling fwrite, since data() of an empty vector may be null.
bool PutBytes(std::FILE* out, const std::vector<char>& bytes) {
    return out && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
}

// Hands out the NUL-terminated names of a block in turn; a name that runs
// past the block's end, or one asked for after the block is used up, is
// empty.
class NameWalker {
public:
    // Keeps a reference, and the names handed out point into the block too: the vector must
    // outlive them and must not be resized while they are in use.
    explicit NameWalker(const std::vector<char>& b) : block(b) {}
    const char* Next() {
        // Asking past the end records the shortage and still yields a usable empty string, so
        // callers can fetch all their names and check RanShort once afterwards.
        if (at >= block.size()) return (short_ = true), "";
        const void* end = std::memchr(&block[at], 0, block.size() - at);
        if (!end) {
            // Without a terminator the rest of the block cannot be a C string; moving to the end
            // makes later calls come back empty as well.
            at = block.size();
            return (short_ = true), "";
        }
        const char* name = &block[at];
        // Steps over the terminator. With the five bytes of "ab" and "c", each with its NUL, the
        // offset goes 0, 3, 5, and the third call runs short.
        at = static_cast<size_t>(static_cast<const char*>(end) - block.data()) + 1;
        return name;
    }
    bool RanShort() const { return short_; }

private:
    const std::vector<char>& block;
    size_t at = 0;
    bool short_ = false;
};

// The three vector parts and w use different fixed-point scales: 32767 stands for 1.0 in x, y and
// z, but 1024 does in w. The identity key's -1024 thus decodes to w = -1.
MathLib::Quat DecodeOrientation(const std::int16_t* k) {
    return MathLib::Quat(static_cast<float>(k[0]) * kOrientationScale, static_cast<float>(k[1]) * kOrientationScale,
                         static_cast<float>(k[2]) * kOrientationScale, static_cast<float>(k[3]) * kWScale);
}

bool Tracing() { return platform::TraceOn("anim"); }

} // namespace

// ---------------------------------------------------------------- tables

float SAFHeader::AspectRatio() const {
    float f;
    // Copies the bits rather than converting the value: the word is stored as an integer but holds
    // a float's pattern, and a cast would turn the pattern into a number.
    std::memcpy(&f, &words[kAspect], sizeof f);
    return f;
}

void SAFHeader::SetAspectRatio(float aspect) { std::memcpy(&words[kAspect], &aspect, sizeof aspect); }

bool SAFHeader::Write(std::FILE* out) const {
    for (std::int32_t w : words)
        if (!PutWord(out, w)) return false;
    return true;
}

bool BoneTranslator::Write(std::FILE* out) const {
    if (!PutWord(out, count)) return false;
    // The count decides how many words go out, so the result matches Size() even if the index list
    // is shorter. A count of 3 with indices 5 and 6 writes 3, 5, 6, -1, which is 16 bytes.
    for (std::int32_t i = 0; i < count; ++i)
        if (!PutWord(out, static_cast<size_t>(i) < indices.size() ? indices[static_cast<size_t>(i)] : -1)) return false;
    return true;
}

int SAFEntityTranslator::Size() const {
    // The 12 bytes are the three count words ahead of the name block.
    int s = nameBlockSize + 12;
    for (const BoneTranslator& t : translators) s += t.Size();
    return s;
}

// The counts are written as they stand while the loops follow the vectors, so a table built by
// hand must have numEntities and nameBlockSize equal to the vector sizes, or Read will not find
// the same layout.
bool SAFEntityTranslator::Write(std::FILE* out) const {
    if (!PutWord(out, numEntities) || !PutWord(out, nameBlockSize) || !PutWord(out, numTransforms) ||
        !PutBytes(out, nameBlock))
        return false;
    for (const BoneTranslator& t : translators)
        if (!t.Write(out)) return false;
    return true;
}

// Names lie in the block in translator order: the entity's name, then those of bones 1 and up.
// Bone counts of 3, 0 and 1 therefore use 3 + 1 + 1 = 5 names. The counts must be set and not
// negative before this runs, and changing the name block afterwards calls for running it again.
void SAFEntityTranslator::AssignNames() {
    NameWalker names(nameBlock);
    for (BoneTranslator& t : translators) {
        // The entity's name is also its bone 0's; an entity without bones
        // still has its name in the block.
        t.name = names.Next();
        t.boneNames.assign(static_cast<size_t>(t.count), "");
        if (t.count > 0) t.boneNames[0] = t.name;
        for (std::int32_t b = 1; b < t.count; ++b) t.boneNames[static_cast<size_t>(b)] = names.Next();
    }
    if (names.RanShort())
        platform::Report(platform::LineKind::RefusedData,
                         "ZULD: cutscene entity table: the name block holds too few names\n");
}

// Works against a byte budget: each part is charged to what is left of the payload before it is
// read or sized, so a bad count fails before it can cause a large allocation. On failure the file
// stays wherever reading stopped, and the caller skips the remainder.
bool SAFEntityTranslator::Read(ZULDFile* file, std::uint32_t size, int transforms, const char*& reason) {
    std::uint32_t left = size;
    // The 64-bit argument lets callers pass products such as count * 4 without wrapping, and the
    // comparison comes first so the unsigned budget cannot go below zero.
    auto take = [&left](std::uint64_t n) {
        if (n > left) return false;
        left -= static_cast<std::uint32_t>(n);
        return true;
    };
    if (!take(12) || !file->ReadInt(numEntities) || !file->ReadInt(nameBlockSize) || !file->ReadInt(numTransforms))
        return (reason = "entity table header"), false;
    if (numEntities < 0 || numTransforms < 0) return (reason = "entity or transform count"), false;
    if (nameBlockSize < 0 || !take(static_cast<std::uint64_t>(nameBlockSize))) return (reason = "name block size"), false;
    // Every translator takes at least its count word.
    if (static_cast<std::uint64_t>(numEntities) * 4 > left) return (reason = "entity count"), false;
    nameBlock.resize(static_cast<size_t>(nameBlockSize));
    if (nameBlockSize && !file->ReadCharArray(nameBlock.data(), static_cast<unsigned>(nameBlockSize)))
        return (reason = "name block"), false;
    translators.resize(static_cast<size_t>(numEntities));
    for (BoneTranslator& t : translators) {
        if (!take(4) || !file->ReadInt(t.count)) return (reason = "bone count"), false;
        if (t.count < 0 || !take(static_cast<std::uint64_t>(t.count) * 4)) return (reason = "bone count"), false;
        t.indices.resize(static_cast<size_t>(t.count));
        if (t.count && !file->ReadIntArray(t.indices.data(), static_cast<unsigned>(t.count)))
            return (reason = "bone indices"), false;
    }
    // Bytes left after the last translator are passed over, so the file ends up exactly at the end
    // of the payload.
    if (left && !file->Skip(left)) return (reason = "entity table"), false;
    // Sized by the stream header's transform count passed in, not by the numTransforms just read
    // from the table. The entries start null and mapped false because a new table has not been
    // bound to any models.
    binding.assign(static_cast<size_t>(transforms > 0 ? transforms : 0), nullptr);
    mapped = false;
    AssignNames();
    return true;
}

bool CameraTableEntry::Write(std::FILE* out) const { return PutWord(out, index); }

// The 8 bytes are the two count words; every entry adds one index word.
int SAFCameraTable::Size() const { return nameBlockSize + 8 + 4 * static_cast<int>(entries.size()); }

bool SAFCameraTable::Write(std::FILE* out) const {
    if (!PutWord(out, numCameras) || !PutWord(out, nameBlockSize) || !PutBytes(out, nameBlock)) return false;
    for (const CameraTableEntry& e : entries)
        if (!e.Write(out)) return false;
    return true;
}

// One name per entry, in entry order. The names point into nameBlock, so it must already hold its
// final contents.
void SAFCameraTable::AssignNames() {
    NameWalker names(nameBlock);
    for (CameraTableEntry& e : entries) e.name = names.Next();
    if (names.RanShort())
        platform::Report(platform::LineKind::RefusedData,
                         "ZULD: cutscene camera table: the name block holds too few names\n");
}

bool SAFCameraTable::Read(ZULDFile* file, std::uint32_t size, const char*& reason) {
    std::uint32_t left = size;
    auto take = [&left](std::uint64_t n) {
        if (n > left) return false;
        left -= static_cast<std::uint32_t>(n);
        return true;
    };
    if (!take(8) || !file->ReadInt(numCameras) || !file->ReadInt(nameBlockSize))
        return (reason = "camera table header"), false;
    if (numCameras < 0) return (reason = "camera count"), false;
    if (nameBlockSize < 0 || !take(static_cast<std::uint64_t>(nameBlockSize))) return (reason = "name block size"), false;
    // Charges all the index words at once, before entries is resized. A payload of 40 bytes with a
    // 12-byte name block has 20 left after the two count words, enough for 5 cameras at most.
    if (!take(static_cast<std::uint64_t>(numCameras) * 4)) return (reason = "camera count"), false;
    nameBlock.resize(static_cast<size_t>(nameBlockSize));
    if (nameBlockSize && !file->ReadCharArray(nameBlock.data(), static_cast<unsigned>(nameBlockSize)))
        return (reason = "name block"), false;
    entries.resize(static_cast<size_t>(numCameras));
    for (CameraTableEntry& e : entries)
        if (!file->ReadInt(e.index)) return (reason = "camera entry"), false;
    if (left && !file->Skip(left)) return (reason = "camera table"), false;
    AssignNames();
    return true;
}

// ---------------------------------------------------------------- the stream

AnimationStream::AnimationStream(ZULDFile* f) : file(f) {
    const char* name = file ? file->Name() : "(none)";
    if (!file || !ReadChunkHeader()) {
        platform::Report(platform::LineKind::RefusedData, "ZULD: %s: no stream header; the cutscene does not play\n",
                         name);
        return;
    }
    // Checked before any word is read, because reading seven words from a shorter payload would
    // run into the next chunk.
    if (size < static_cast<std::uint32_t>(SAFHeader::kBytes)) {
        platform::Report(platform::LineKind::RefusedData,
                         "ZULD: %s: stream header of %u bytes, 28 needed; the cutscene does not play\n", name, size);
        return;
    }
    for (std::int32_t& w : header.words)
        if (!file->ReadInt(w)) {
            platform::Report(platform::LineKind::RefusedData,
                             "ZULD: %s: the stream header is cut short; the cutscene does not play\n", name);
            return;
        }
    // A longer header payload holds more than the seven words: skip the rest.
    if (size > static_cast<std::uint32_t>(SAFHeader::kBytes)) file->Skip(size - SAFHeader::kBytes);
    // Widened to 64 bits so the frame size sum below cannot overflow. A transform takes 20 bytes
    // (four shorts, three floats), a vertex 36 (six floats plus six short deltas), a camera 4; 100
    // transforms, 1000 vertices and one camera make 38004 bytes.
    const std::int64_t e = header.NumTransforms(), v = header.NumVertices(), c = header.NumCameras();
    const char* bad = nullptr;
    if (header.FramesPerSecond() < 1)
        bad = "frames per second below 1";
    else if (e < 0 || v < 0 || c < 0 || header.NumFrames() < 0)
        bad = "a negative count";
    else if (static_cast<std::uint64_t>(e * 20 + v * 36 + c * 4) > kMaxFrameBytes)
        bad = "a frame too large";
    if (bad) {
        platform::Report(platform::LineKind::RefusedData,
                         "ZULD: %s: stream header has %s; the cutscene does not play\n", name, bad);
        return;
    }
    // Both buffers of each pair start out usable, identity rotations and zeros, so Process can
    // interpolate before two frames have arrived.
    for (int i = 0; i < 2; ++i) {
        orientations[i].resize(static_cast<size_t>(4 * e));
        for (std::int64_t t = 0; t < e; ++t)
            std::memcpy(&orientations[i][static_cast<size_t>(4 * t)], kIdentityKey, sizeof kIdentityKey);
        positions[i].assign(static_cast<size_t>(3 * e), 0.0f);
        vertices[i].assign(static_cast<size_t>(6 * v), 0.0f);
        cameraValues[i].assign(static_cast<size_t>(c), 0.0f);
    }
    vertexDeltas.assign(static_cast<size_t>(6 * v), 0);
    // Set last: every refusal above returns before this, and Process does nothing while it is
    // false.
    valid = true;
}

// The tables belong to the stream and go with it, so pointers from GetEntityTable and
// GetCameraTable end here. The file is not deleted.
AnimationStream::~AnimationStream() {
    delete entityTable;
    delete cameraTable;
}

// Reads the 12 bytes before a payload, tag, size and time, and leaves the file at the payload's
// start. False means there is no chunk to handle, and Process stops reading for that call.
bool AnimationStream::ReadChunkHeader() {
    if (file->Remaining() < 12) {
        // Fewer than 12 bytes cannot hold a chunk header; consuming them leaves nothing behind for
        // a later call to trip over.
        if (file->Remaining()) file->Skip(file->Remaining());
        return false;
    }
    char t[4];
    if (file->ReadCharArray(t, 4) != 4 || !file->ReadUInt(size) || !file->ReadFloat(time)) return false;
    std::memcpy(tag, t, 4);
    // A chunk longer than what is left of the entry is a cut or damaged file:
    // the stream ends here rather than reading (or sizing buffers) past it.
    if (size > file->Remaining()) {
        platform::Report(platform::LineKind::RefusedData,
                         "ZULD: %s: \"%.4s\" chunk of %u bytes with %u left in the file; the stream ends\n",
                         file->Name(), t, size, file->Remaining());
        file->Skip(file->Remaining());
        return false;
    }
    // A chunk without a usable time is applied when it is reached.
    if (std::isnan(time)) time = playTime;
    // The loop in Process goes on while time <= playTime. A NaN would compare false there and stop
    // the reading for good.
    return true;
}

// Applies the chunk whose header was just read. Frame chunks must match the size the header's
// counts give, tables and triggers check their own contents, and an unknown tag is passed over.
void AnimationStream::HandleChunk() {
    const std::uint32_t e = static_cast<std::uint32_t>(header.NumTransforms());
    const std::uint32_t v = static_cast<std::uint32_t>(header.NumVertices());
    const std::uint32_t c = static_cast<std::uint32_t>(header.NumCameras());
    auto is = [this](const char* name) { return std::memcmp(tag, name, 4) == 0; };
    // A frame chunk of the wrong size is skipped; the frames held stay.
    auto sized = [this](std::uint64_t expected) {
        if (size == expected) return true;
        platform::Report(platform::LineKind::RefusedData,
                         "ZULD: %s: \"%.4s\" chunk of %u bytes at %g s, %llu expected; skipped\n", file->Name(), tag,
                         size, static_cast<double>(time), static_cast<unsigned long long>(expected));
        file->Skip(size);
        return false;
    };
    if (is("ENTR")) {
        // The new table is read on the side and replaces the old one only when complete, so a
        // damaged chunk leaves the current table in force.
        auto* table = new SAFEntityTranslator;
        const std::uint32_t start = file->Offset();
        const char* reason = "";
        if (!table->Read(file, size, static_cast<int>(e), reason)) {
            platform::Report(platform::LineKind::RefusedData, "ZULD: %s: bad entity table (%s); ignored\n", file->Name(), reason);
            delete table;
            const std::uint32_t used = file->Offset() - start;
            if (used < size) file->Skip(size - used);
            return;
        }
        // Frees the earlier table, so a pointer taken from GetEntityTable before this chunk is no
        // longer valid and its bindings are gone; the new table starts unbound.
        delete entityTable;
        entityTable = table;
    } else if (is("CAMS")) {
        auto* table = new SAFCameraTable;
        const std::uint32_t start = file->Offset();
        const char* reason = "";
        if (!table->Read(file, size, reason)) {
            platform::Report(platform::LineKind::RefusedData, "ZULD: %s: bad camera table (%s); ignored\n", file->Name(), reason);
            delete table;
            const std::uint32_t used = file->Offset() - start;
            if (used < size) file->Skip(size - used);
            return;
        }
        delete cameraTable;
        cameraTable = table;
    } else if (is("TRAN")) {
        // All orientations come first, 8 bytes per transform, then all positions, 12 bytes per
        // transform.
        if (!sized(20ull * e)) return;
        const int i = transformIndex;
        if (e && (!file->ReadShortArray(orientations[i].data(), 4 * e) || !file->ReadFloatArray(positions[i].data(), 3 * e)))
            return;
        // Flipped only after both reads succeed. The buffer just filled becomes the newer frame
        // and the index moves to the other, now the older and the next to be overwritten; a failed
        // read leaves the index alone.
        transformIndex = 1 - i;
        transformTime = time;
        ++transformFrames;
    } else if (is("VERT")) {
        if (!sized(24ull * v)) return;
        if (v && !file->ReadFloatArray(vertices[vertexIndex].data(), 6 * v)) return;
        vertexIndex = 1 - vertexIndex;
    } else if (is("VDEL")) {
        if (!sized(12ull * v)) return;
        if (v && !file->ReadShortArray(vertexDeltas.data(), 6 * v)) return;
        // The deltas are relative to the newest vertex frame, and the sum goes into the older
        // buffer, so the base is intact while it is being read.
        float* into = vertices[vertexIndex].data();
        const float* newer = vertices[1 - vertexIndex].data();
        for (std::uint32_t k = 0; k < 6 * v; ++k) {
            // Each vertex has six values, the first three scaled by 0.01 and the last three by
            // 1/16383. A delta of 250 at k = 1 adds 2.5; one of 16383 at k = 4 adds 1.
            const float scale = (k % 6) < 3 ? kPositionDeltaScale : kNormalDeltaScale;
            into[k] = newer[k] + static_cast<float>(vertexDeltas[k]) * scale;
        }
        vertexIndex = 1 - vertexIndex;
    } else if (is("CAMD")) {
        if (!sized(4ull * c)) return;
        if (c && !file->ReadFloatArray(cameraValues[cameraIndex].data(), c)) return;
        cameraIndex = 1 - cameraIndex;
    } else if (is("TRIG")) {
        ReadTrigger();
    } else {
        file->Skip(size);
    }
}

// The payload is a type, a parameter count, two words per parameter, and then NUL-terminated
// strings: the trigger's name and kind, followed by a name and value for each parameter.
void AnimationStream::ReadTrigger() {
    const std::uint32_t start = file->Offset();
    auto skipRest = [&] {
        const std::uint32_t used = file->Offset() - start;
        if (used < size) file->Skip(size - used);
    };
    auto refuse = [&](const char* what) {
        platform::Report(platform::LineKind::RefusedData, "ZULD: %s: bad trigger at %g s (%s); ignored\n", file->Name(), static_cast<double>(time),
                         what);
        skipRest();
    };
    int type = 0, count = 0;
    if (size < 8 || !file->ReadInt(type) || !file->ReadInt(count)) return refuse("header");
    // Compared in 64 bits so a large count cannot wrap. Passing this also keeps the string size
    // below from going negative: 40 bytes with 2 parameters leave 40 - 8 - 16 = 16 for the
    // strings.
    if (count < 0 || static_cast<std::uint64_t>(count) * 8 > size - 8) return refuse("parameter count");
    std::vector<AnimationTriggerParameter> parameters(static_cast<size_t>(count));
    for (AnimationTriggerParameter& p : parameters)
        if (!file->ReadInt(p.carried0) || !file->ReadInt(p.carried1)) return refuse("parameters");
    std::vector<char> strings(size - 8 - 8 * static_cast<std::uint32_t>(count));
    if (!strings.empty() && !file->ReadCharArray(strings.data(), static_cast<unsigned>(strings.size())))
        return refuse("strings");
    NameWalker names(strings);
    AnimationTrigger trigger;
    trigger.name = names.Next();
    trigger.kind = names.Next();
    for (AnimationTriggerParameter& p : parameters) {
        p.name = names.Next();
        p.value = names.Next();
    }
    // A trigger with n parameters needs 2 + 2n strings. If any is missing, the trigger is dropped
    // before a handler sees it.
    if (names.RanShort()) return refuse("strings");
    trigger.time = time;
    trigger.type = type;
    trigger.parameterCount = count;
    // The trigger, its parameters and its strings live in locals of this method, so these pointers
    // are good only until it returns.
    trigger.parameters = parameters.empty() ? nullptr : parameters.data();
    const bool consumed = globalTriggerHandlerList.HandleTrigger(&trigger, nullptr);
    if (Tracing())
        scePrintf("anim: cutscene trigger \"%s\" \"%s\" at %g %s\n", trigger.name,
                  count > 0 ? parameters[0].value : "", static_cast<double>(time), consumed ? "consumed" : "unhandled");
}

// Reads first, then interpolates the pair of frames held. The call that reaches the end of the
// file still writes its outputs before it returns false.
bool AnimationStream::Process(float dt, MathLib::Matrix* matrices, void*, SAFCamera* cameras) {
    if (!valid || !file) return false;
    playTime += dt;
    // Here time is that of the last chunk read. A chunk is applied even if it lies ahead of the
    // play time, since it is the frame to interpolate towards; the loop ends after it. With frames
    // at 0, 1/30 and 2/30 s and a play time of 0.05 s, the third is read and f becomes 0.5.
    while (time <= playTime && !file->AtEOF()) {
        if (!ReadChunkHeader()) break;
        HandleChunk();
    }
    const float scaled = playTime * static_cast<float>(header.FramesPerSecond());
    float f = scaled - std::floor(scaled);
    // Right at a frame's time the rounding of the play time can put the
    // fraction on the other side of the frame from the one the chunk times
    // chose: measured from the older frame held, it stays within the pair.
    if (transformFrames >= 2) {
        // The newer frame's number less one. With frames 2 and 3 held and a play time that rounds
        // to 3.00001 frames, the plain fraction would jump back to frame 2; measured from 2 it is
        // 1.00001, clamped to 1, which is frame 3. Outside the small tolerance the plain fraction
        // stands.
        const float older = std::round(transformTime * static_cast<float>(header.FramesPerSecond())) - 1.0f;
        const float held = scaled - older;
        if (held > -0.01f && held < 1.01f) f = std::clamp(held, 0.0f, 1.0f);
    }
    const int e = header.NumTransforms();
    const int older = transformIndex, newer = 1 - transformIndex;
    // Starts at 1: entry 0 of matrices is left as the caller had it.
    if (matrices)
        for (int i = 1; i < e; ++i) {
            // Orientations hold four values per transform and positions three, so transform 5
            // starts at 20 and 15.
            const size_t o = static_cast<size_t>(4 * i), p = static_cast<size_t>(3 * i);
            const MathLib::Quat q =
                DecodeOrientation(&orientations[older][o]).Slerp(DecodeOrientation(&orientations[newer][o]), f);
            const float* a = &positions[older][p];
            const float* b = &positions[newer][p];
            const MathLib::Vec3f pos{a[0] * (1.0f - f) + b[0] * f, a[1] * (1.0f - f) + b[1] * f,
                                     a[2] * (1.0f - f) + b[2] * f};
            matrices[i] = MathLib::Matrix(q, pos);
        }
    if (cameras)
        for (int k = 0; k < header.NumCameras(); ++k) {
            const size_t u = static_cast<size_t>(k);
            cameras[k] = cameraValues[cameraIndex][u] * (1.0f - f) + cameraValues[1 - cameraIndex][u] * f;
        }
    return !file->AtEOF();
}

} // namespace ZULD
