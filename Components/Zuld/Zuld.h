// The skeletal animation library: its file reader, hashed names, bone sets,
// skeleton templates and their keyframed and composite animations, the
// per-model skeletons that blend weighted bone transforms, the controllers
// that play animations on them and the pools those come from.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Components/MathLib/matrix.h"
#include "Components/MathLib/quat.h"
#include "Components/Zuld/TriggerHandlerList.h"
#include "core/ResourceManager.h"

namespace Vorn {
class IFile;
}

namespace ZULD {

// ---------------------------------------------------------------- files

// One open archive entry read front to back. At most kMaxOpen are open at
// once. Every read reports whether all its bytes arrived.
class ZULDFile {
public:
    static constexpr int kMaxOpen = 16;

    // Null when all handles are in use or the entry does not open.
    static ZULDFile* OpenFile(char const* name);
    static void CloseFile(ZULDFile* file);

    bool ReadInt(int& v);
    bool ReadUInt(unsigned int& v);
    bool ReadFloat(float& v);
    bool ReadShort(short& v);
    bool ReadUShort(unsigned short& v);
    bool ReadChar(char& v);
    // Byte counts read: 4·n, 2·n and n when every byte arrived, else 0.
    unsigned int ReadIntArray(int* out, unsigned int n);
    unsigned int ReadFloatArray(float* out, unsigned int n);
    unsigned int ReadShortArray(short* out, unsigned int n);
    unsigned int ReadCharArray(char* out, unsigned int n);
    bool Skip(unsigned int n);
    bool AtEOF() const;

    // Bytes read or skipped so far, and those left in the entry.
    unsigned int Offset() const { return offset; }
    unsigned int Remaining() const { return size > offset ? size - offset : 0; }
    const char* Name() const { return name; }

    // Open handles (tests).
    static int NumOpen();

private:
    bool ReadBytes(void* out, unsigned int n);

    Vorn::IFile* file = nullptr;
    unsigned int offset = 0;
    unsigned int size = 0;
    char name[64] = {};
};

// Reads bytes into buf (4,096 bytes) up to and including a zero byte. False
// when the string does not end within 4,095 characters or the file ends;
// buf always ends with a zero.
bool ReadString(ZULDFile* file, char* buf);
constexpr int kStringBufferSize = 4096;

// ---------------------------------------------------------------- names

// Case-insensitive hash of a text as the library keys its names.
std::uint32_t HashText(char const* text, int length);

class HashedString {
public:
    enum Ownership { kEmpty = 0, kOwned = 1, kBorrowed = 2 };

    HashedString() = default;
    HashedString(char const* text, int mode);
    HashedString(HashedString const& other) { *this = other; }
    HashedString& operator=(HashedString const& other);
    ~HashedString();

    void SetString(char const* text);
    bool operator==(HashedString const& other) const;

    char const* GetText() const { return text ? text : ""; }
    int GetLength() const { return length; }
    std::uint32_t GetHash() const { return hash; }
    int GetOwnership() const { return ownership; }

private:
    void Free();

    char* text = nullptr;
    int length = 0;
    int ownership = kEmpty;
    std::uint32_t hash = 0;
};

// ---------------------------------------------------------------- bone sets

// A set of bone indices: two inline words for up to 64 bones, a heap array
// of words beyond.
class Bitfield {
public:
    Bitfield() = default;
    Bitfield(Bitfield const& other) { *this = other; }
    Bitfield& operator=(Bitfield const& other);
    ~Bitfield();

    void Initialise(int bits);
    void Set(int bit, bool value);
    bool Get(int bit) const;
    bool Covers(Bitfield const& other) const;
    Bitfield& operator|=(Bitfield const& other);
    Bitfield& operator&=(Bitfield const& other);
    void Clear();

    int NumWords() const { return sizeWord < 0 ? -sizeWord : 2; }
    bool IsHeap() const { return sizeWord < 0; }
    std::uint32_t Word(int i) const;

private:
    std::uint32_t* Words();
    void Grow(int words);

    std::uint32_t inlineBits = 0;
    std::uint32_t* heap = nullptr;
    std::int32_t sizeWord = 0; // inline: bits 32..63; negative: -(heap words)
};

Bitfield operator&(Bitfield const& a, Bitfield const& b);

// ---------------------------------------------------------------- keys

// A quaternion key: x, y, z as 1/32767, w as 1/1024.
struct AnimationOrientation {
    std::int16_t x, y, z, w;
};
// A position key in units of the bone's length.
struct AnimationPosition {
    float x, y, z;
};

struct AnimationTriggerParameter {
    const char* name = "";
    int carried0 = 0;
    const char* value = "";
    int carried1 = 0;
};

struct AnimationTrigger {
    const char* name = "";
    const char* kind = "";
    float time = 0.0f;
    int type = 0;
    int parameterCount = 0;
    const AnimationTriggerParameter* parameters = nullptr;
};

class Skeleton;
class SkeletonTemplate;
class SingleAnimationContext;
class CompositeAnimationContext;

class ForceZeroOffsetVTable {
public:
    virtual ~ForceZeroOffsetVTable() {}
};

class AnimationContext {
public:
    virtual ~AnimationContext() {}
    virtual SingleAnimationContext* GetSingleAnimationContext() { return nullptr; }
    virtual CompositeAnimationContext* GetCompositeAnimationContext() { return nullptr; }
};

class Animation : public ForceZeroOffsetVTable {
public:
    virtual AnimationContext* CreateAnimationContext() const { return nullptr; }
    virtual void ApplyAnimation(Skeleton& skeleton, float t, float weight, float movementScale, float previousT,
                                AnimationContext* context) const = 0;
    virtual float GetTimeStep() const = 0;
    virtual float GetBlendInSpeed() const = 0;
    virtual float GetBlendOutSpeed() const = 0;
    virtual int GetAnimFlags() const = 0;
    virtual int GetDefaultPriority() const = 0;
    virtual Bitfield const& GetBoneCoverage() const = 0;
    virtual void HandleTriggers(Skeleton& skeleton, float from, float to) const = 0;
    virtual bool TestFlag(unsigned short flag, float t) const = 0;
    virtual float GetTime() const = 0;

    HashedString name;
    Animation* nextInTable = nullptr;
};

// Over a list of n animation slots, skipping empty ones: the union of their
// bone coverage (built in into), their triggers over (from, to], and whether
// any of them has flag set at t.
Bitfield const& UnionBoneCoverage(Animation const* const* list, int n, Bitfield& into);
void HandleAllTriggers(Animation const* const* list, int n, Skeleton& skeleton, float from, float to);
bool AnyTestFlag(Animation const* const* list, int n, unsigned short flag, float t);

// Why a record or template was refused: the item and the offset it was
// found at, in the file that was read.
struct LoadError {
    bool failed = false;
    std::string item;
    unsigned int offset = 0;
};

class SingleAnimation : public Animation {
public:
    static constexpr int kMaskFlag = 8;

    // Reads one record from the open file at its position.
    SingleAnimation(HashedString const& animName, ZULDFile* file);
    // Reads the animation file of that name ("...amf" opens "...kfa").
    SingleAnimation(HashedString const& animName, char const* fileName);
    // An animation record inside a loaded package, at that bus address. The
    // package loader binds it; until the record is read it stays empty.
    explicit SingleAnimation(std::uint32_t packageRecord) : record(packageRecord) {}

    // False (with error filled) when the record is refused; the animation is
    // then empty and must not be used.
    bool Load(ZULDFile* file);
    bool IsValid() const { return valid; }
    LoadError const& GetLoadError() const { return error; }
    // The package record's bus address (0 when read from a file).
    std::uint32_t Record() const { return record; }

    AnimationContext* CreateAnimationContext() const override;
    void ApplyAnimation(Skeleton& skeleton, float t, float weight, float movementScale, float previousT,
                        AnimationContext* context) const override;
    float GetTimeStep() const override { return timeStep; }
    float GetBlendInSpeed() const override { return blendInSpeed; }
    float GetBlendOutSpeed() const override { return blendOutSpeed; }
    int GetAnimFlags() const override { return animFlags; }
    int GetDefaultPriority() const override { return defaultPriority; }
    Bitfield const& GetBoneCoverage() const override { return coverage; }
    void HandleTriggers(Skeleton& skeleton, float from, float to) const override;
    bool TestFlag(unsigned short flag, float t) const override;
    float GetTime() const override { return 1.0f / timeStep; }

    void SetContext(SingleAnimationContext* c, int key) const;
    void StepContextForward(SingleAnimationContext* c) const;
    void StepContextBackward(SingleAnimationContext* c) const;

    // Whether entry i has an orientation in key k, and the orientation.
    bool Present(int key, int entry) const;
    AnimationOrientation const* Orientation(int key, int entry) const;

    struct FlagChange {
        unsigned short flag, state;
        float time;
    };

    int numEntries = 0;
    std::vector<int> boneList;
    int numKeys = 0;
    std::vector<float> keyTimes;
    std::vector<AnimationOrientation> orientations; // every key's, in order
    std::vector<AnimationPosition> positions;       // every key's, in order
    std::vector<std::uint8_t> keyMasks;             // K × M, or empty
    std::vector<int> orientationStart;              // per key, into orientations
    std::vector<int> positionStart;                 // per key, into positions
    unsigned int keyDataSize = 0;
    float timeStep = 0.0f;
    float blendInSpeed = 0.0f;
    float blendOutSpeed = 0.0f;
    int animFlags = 0;
    int defaultPriority = 0;
    unsigned short keyFlags = 0;
    Bitfield coverage;
    int movementEntry = -1;
    std::vector<AnimationTrigger> triggers;
    std::vector<AnimationTriggerParameter> parameters;
    std::vector<char> stringBlock;
    std::vector<FlagChange> flagChanges;

private:
    bool Fail(ZULDFile* file, const char* item);
    void Reset();
    int MaskBytes() const { return (numEntries + 7) / 8; }

    bool valid = false;
    LoadError error;
    std::uint32_t record = 0;
};

class CompositeAnimation : public Animation {
public:
    static constexpr int kMaxComponents = 6;

    CompositeAnimation(HashedString const& animName, Animation const* const* components, int count);

    AnimationContext* CreateAnimationContext() const override;
    void ApplyAnimation(Skeleton& skeleton, float t, float weight, float movementScale, float previousT,
                        AnimationContext* context) const override;
    float GetTimeStep() const override { return timeStep; }
    float GetBlendInSpeed() const override { return blendInSpeed; }
    float GetBlendOutSpeed() const override { return blendOutSpeed; }
    int GetAnimFlags() const override { return animFlags; }
    int GetDefaultPriority() const override { return defaultPriority; }
    Bitfield const& GetBoneCoverage() const override;
    void HandleTriggers(Skeleton& skeleton, float from, float to) const override;
    bool TestFlag(unsigned short flag, float t) const override;
    float GetTime() const override { return 1.0f / timeStep; }

    Animation const* components[kMaxComponents] = {};
    float timeStep = 0.0f;
    float blendInSpeed = 0.0f;
    float blendOutSpeed = 0.0f;
    int animFlags = 0; // never set: nothing reads it for composites
    int defaultPriority = 0;

private:
    mutable Bitfield coverage;
};

class SingleAnimationContext : public AnimationContext {
public:
    SingleAnimationContext(int entries, int keys);
    SingleAnimationContext* GetSingleAnimationContext() override { return this; }

    struct Pair {
        int from, to;
    };
    int currentKey = -2147483647;
    std::vector<Pair> pairs;
    std::vector<AnimationOrientation> fromOrientations;
    std::vector<AnimationOrientation> toOrientations;
    std::vector<std::uint8_t> moved; // scratch of a forward step
};

class CompositeAnimationContext : public AnimationContext {
public:
    ~CompositeAnimationContext() override;
    CompositeAnimationContext* GetCompositeAnimationContext() override { return this; }
    void SetComponentAnimationContext(int i, AnimationContext* c);
    AnimationContext* GetComponentAnimationContext(int i) const;

private:
    AnimationContext* contexts[CompositeAnimation::kMaxComponents] = {};
};

// A hash table of animations; owns them.
class AnimationTable {
public:
    explicit AnimationTable(int expected);
    ~AnimationTable();
    AnimationTable(AnimationTable const&) = delete;
    AnimationTable& operator=(AnimationTable const&) = delete;

    void Add(Animation* animation);
    Animation* Get(HashedString const& name) const;
    int GetNumBuckets() const { return numBuckets; }
    int GetCount() const { return count; }

private:
    int numBuckets;
    Animation** buckets;
    int count = 0;
};

// ---------------------------------------------------------------- templates

class SkeletonTemplate : public RsrcManager::IResource {
public:
    // An empty template (no bones, no animations, no movement bone).
    SkeletonTemplate();
    // Opens and loads the named file; a file that does not open or does
    // not read leaves the template empty, with one message.
    explicit SkeletonTemplate(char const* fileName);
    ~SkeletonTemplate() override;

    bool LoadFromFile(ZULDFile* file);
    Animation* GetAnimation(char const* animName) const;
    // Adds an animation (the template owns it from then on). Refused (and
    // destroyed) when it is not a usable animation or moves a bone past
    // the template's bones; false then.
    bool AddAnimation(Animation* animation);

    bool IsEmpty() const { return boneCount == 0; }
    LoadError const& GetLoadError() const { return error; }
    int GetNumAnimations() const { return table ? table->GetCount() : 0; }

    int boneCount = 0;
    int singleAnimationCount = 0;
    std::vector<const char*> namePointers;
    AnimationTable* table = nullptr;
    std::vector<char> nameBlock;
    int movementBone = -1;
    Bitfield boneUsage;
    std::string fileName;
    // The clip names skeletons over this template were asked for, each
    // listed once on the "clips" trace as it is first asked (kept only
    // while that trace is on).
    mutable std::set<std::string> clipsAsked;
    // The clip names asked for that the template lacks, each reported once
    // as missing data.
    mutable std::set<std::string> clipsMissing;

private:
    void MakeEmpty();
    bool Fail(ZULDFile* file, const char* item);

    LoadError error;
};

class SkeletonTemplateFactory : public RsrcManager::IResourceFactory {
public:
    RsrcManager::IResource* LoadResource(RsrcManager::FileLoader* loader, char const* name, char const* extension,
                                         int extensionLength, RsrcManager::ResourcePool* pool) override;
};

extern SkeletonTemplateFactory g_skeletonTemplateFactory;

// ---------------------------------------------------------------- skeletons

typedef MathLib::Matrix OMatrix;

class GeometryInfo {
public:
    explicit GeometryInfo(int bones);
    GeometryInfo(GeometryInfo const& other) = default;
    GeometryInfo& operator=(GeometryInfo const& other) = default;

    const char* namePrefix = nullptr;
    std::vector<std::uint8_t> usage;
    std::vector<float> length;
    std::vector<MathLib::Vec3f> offset;
    int boneCount = 0;
    bool mirror = false;
};

class Transform {
public:
    Transform() : orientation(0, 0, 0, 1), position{0, 0, 0} {}
    Transform(OMatrix const& m, float length);
    void BlendTo(Transform const& to, float f);
    void MovementScale(float f);
    void GetMatrix(OMatrix* out, float length) const;

    MathLib::Quat orientation;
    MathLib::Vec3f position;
};

struct QueuedTransform {
    AnimationOrientation const* orientation;
    AnimationPosition const* position;
    float weight;
    float movementScale;
    QueuedTransform* next;
};

class AnimationTransformPool {
public:
    static constexpr int kRecords = 2048;
    AnimationTransformPool() { Reset(); }
    virtual ~AnimationTransformPool() {}
    virtual void Reset() { top = base + kRecords; }
    QueuedTransform* Get() { return top > base ? --top : nullptr; }
    int NumFree() const { return static_cast<int>(top - base); }

private:
    QueuedTransform* top;
    QueuedTransform base[kRecords];
};

extern AnimationTransformPool gATPool;

class Bone {
public:
    Bone() = default;
    ~Bone() { ClearTransforms(); }
    void AddTransform(AnimationOrientation const* o, AnimationPosition const* p, float weight, float movementScale);
    void ClearTransforms();
    void BlendTransforms();

    Transform pose;
    float usedWeight = 0.0f;
    float limit = 1.0f;
    float scale = 1.0f;
    QueuedTransform* queue = nullptr;
};

class AnimationController;

class Skeleton {
public:
    static constexpr int kMaxTriggers = 16;

    Skeleton(SkeletonTemplate& skeletonTemplate, GeometryInfo& geometry, OMatrix const* bindPose);
    ~Skeleton();
    Skeleton(Skeleton const&) = delete;
    Skeleton& operator=(Skeleton const&) = delete;

    Animation const* GetAnimation(char const* animName) const;
    void AddAnimationController(AnimationController* c);
    void UpdateAnimations(float dt);
    void ApplyAnimations();
    void GetBoneMatrices(OMatrix* out) const;
    int GetBoneUsage(int bone) const;
    void HandleTriggers();
    bool HandleTrigger(AnimationTrigger const* trigger, Skeleton* skeleton);
    void RemoveAllAnimations();
    // Queues a trigger; false once 16 are pending.
    bool QueueTrigger(AnimationTrigger const* trigger);

    int GetNumBones() const { return boneCount; }
    SkeletonTemplate* GetTemplate() const { return skeletonTemplate; }
    AnimationController* GetFirstController() const { return controllers; }
    int GetNumControllers() const;
    OMatrix const& GetRootMatrix() const { return root; }

    void* owner = nullptr;
    SkeletonTemplate* skeletonTemplate;
    GeometryInfo geometry;
    std::vector<Bone> bones;
    int boneCount;
    AnimationController* controllers = nullptr;
    int numPendingTriggers = 0;
    AnimationTrigger const* pendingTriggers[kMaxTriggers] = {};
    TriggerHandlerList* triggerHandlers;

private:
    void Release(AnimationController* c);
    OMatrix root;
};

// ---------------------------------------------------------------- controllers

// Controller flag bits.
enum : unsigned int {
    CTRL_KEEP_WHEN_COVERED = 0x1,
    CTRL_NO_FULL_BLEND = 0x2,
    CTRL_DELETE_WHEN_DONE = 0x4,
    CTRL_HELD = 0x8, // persistent: never reports finished
    CTRL_NOT_POOLED = 0x10,
    CTRL_HOLD_UNTIL_BLENDED = 0x20,
    CTRL_UPDATING = 0x40000000,
    CTRL_PLAYING = 0x80000000,
};

class IAnimationControllerPool {
public:
    virtual ~IAnimationControllerPool() {}
    virtual void Return(AnimationController* c) = 0;
};

class AnimationController {
public:
    AnimationController() = default;
    virtual ~AnimationController() {}
    virtual void ApplyAnimation(Skeleton& skeleton) const = 0;
    // 0 go on, 1 finished, 2 fully blended in.
    virtual int UpdateAnimation(Skeleton& skeleton, float dt) = 0;
    virtual void SetTime(float t) = 0;
    virtual float GetTime() const = 0;
    virtual bool IsAnimPlaying(Animation const* a) const = 0;
    virtual int GetPriority() const = 0;
    virtual Bitfield const& GetBoneCoverage() const = 0;
    virtual void HandleTriggers(Skeleton& skeleton, float from, float to) const = 0;
    virtual bool TestAnimationFlag(unsigned short) const { return false; }
    virtual bool IsPlaying() const { return (flags & CTRL_PLAYING) != 0; }
    virtual bool IsUpdating() const { return (flags & CTRL_UPDATING) != 0; }
    virtual void Stop() { flags &= ~(CTRL_PLAYING | CTRL_UPDATING); }
    virtual void Start() { flags |= CTRL_PLAYING | CTRL_UPDATING; }

    AnimationController* next = nullptr;
    IAnimationControllerPool* pool = nullptr;
    unsigned int flags = 0;
    // A play state callers may set (the preview sets 5); nothing reads it.
    int playState = 0;
};

class BlendManagedAnimationController : public AnimationController {
public:
    void SetTime(float t) override { time = t; }
    float GetTime() const override { return time; }
    int GetPriority() const override { return priority; }
    int UpdateAnimation(Skeleton& skeleton, float dt) override;
    virtual float GetTimeStep() const = 0;

    float time = 0.0f;
    float previousTime = 0.0f;
    float blend = 0.0f;
    int loopCount = 0;
    float speed = 1.0f;
    float blendInSpeed = 0.0f;
    float blendOutSpeed = 0.0f;
    int priority = 0;

protected:
    // Movement scale for the animations: the speed, or 0 while held back
    // until blended in.
    float MovementScale() const;
    // Sets every bone's weight limit and scale for blend weight b.
    static void SetBudgets(Skeleton& skeleton, float b);
};

class SimpleAnimationController : public BlendManagedAnimationController {
public:
    ~SimpleAnimationController() override;
    void Initialise(Animation const* anim, int prio);
    void ApplyAnimation(Skeleton& skeleton) const override;
    bool IsAnimPlaying(Animation const* a) const override { return a == animation; }
    Bitfield const& GetBoneCoverage() const override;
    void HandleTriggers(Skeleton& skeleton, float from, float to) const override;
    bool TestAnimationFlag(unsigned short flag) const override;
    float GetTimeStep() const override { return animation ? animation->GetTimeStep() : 0.0f; }

    Animation const* animation = nullptr;
    AnimationContext* context = nullptr;
};

class CycleAnimationController : public BlendManagedAnimationController {
public:
    static constexpr int kMaxAnimations = 6;
    explicit CycleAnimationController(int prio = 0) { Initialise(prio); }
    ~CycleAnimationController() override;
    void Initialise(int prio);
    void SetAnimation(int slot, float value, Animation const* anim);
    // The blend factor between the two slots the cycle parameter falls in.
    float FindAnimations(int& i, int& j) const;
    void ApplyAnimation(Skeleton& skeleton) const override;
    bool IsAnimPlaying(Animation const* a) const override;
    Bitfield const& GetBoneCoverage() const override;
    void HandleTriggers(Skeleton& skeleton, float from, float to) const override;
    bool TestAnimationFlag(unsigned short flag) const override;
    float GetTimeStep() const override;

    Animation const* animations[kMaxAnimations] = {};
    AnimationContext* contexts[kMaxAnimations] = {};
    float values[kMaxAnimations] = {};
    float cycleParameter = 0.0f;

private:
    mutable Bitfield coverage;
};

// A free list of controllers grown by blocks of 65: element 0 of a block
// links the pool's block list, elements 1 to 64 serve.
template <class T> class AnimationControllerPool : public IAnimationControllerPool {
public:
    static constexpr int kBlock = 65;
    ~AnimationControllerPool() override { Empty(); }
    T* Get() {
        if (!freeHead) {
            T* block = new T[kBlock];
            block[0].next = blockHead;
            blockHead = &block[0];
            for (int i = kBlock - 1; i >= 2; --i) {
                block[i].next = freeHead;
                freeHead = &block[i];
            }
            block[1].next = nullptr;
            block[1].pool = this;
            return &block[1];
        }
        T* c = static_cast<T*>(freeHead);
        freeHead = c->next;
        c->next = nullptr;
        c->pool = this;
        return c;
    }
    void Return(AnimationController* c) override {
        c->next = freeHead;
        freeHead = c;
    }
    // Level clean-up: every block goes, with the controllers in it.
    void Empty() {
        while (blockHead) {
            AnimationController* nextBlock = blockHead->next;
            delete[] static_cast<T*>(blockHead);
            blockHead = nextBlock;
        }
        freeHead = nullptr;
    }
    int NumBlocks() const {
        int n = 0;
        for (AnimationController* b = blockHead; b; b = b->next) ++n;
        return n;
    }

private:
    AnimationController* freeHead = nullptr;
    AnimationController* blockHead = nullptr;
};

extern AnimationControllerPool<SimpleAnimationController> gSACPool;
extern AnimationControllerPool<CycleAnimationController> gCACPool;

// Builds the library's statics in their order (the transform pool, the
// controller pools, the global trigger list); main calls it at start-up.
void InitialiseStatics();

} // namespace ZULD
