// The animation library in its least form: animations by name, controllers
// that play them (simple and cycle), the pools controllers come from, and
// the skeleton that advances its controllers each frame.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ZULD {

class Animation {
public:
    Animation(std::string animName, int priority, float seconds = 1.0f)
        : name(std::move(animName)), defaultPriority(priority), duration(seconds) {}
    int GetDefaultPriority() const { return defaultPriority; }

    std::string name;
    int defaultPriority;
    float duration; // seconds for time 0 to 1
    float blendInSpeed = 0.5f;
    float blendOutSpeed = 0.5f;
    // Animation triggers: a type reached at a time (0 to 1) of the animation.
    struct Trigger {
        float time;
        int type;
    };
    std::vector<Trigger> triggers;
};

class AnimationController;

class IControllerPool {
public:
    virtual ~IControllerPool() {}
    virtual void Return(AnimationController* c) = 0;
};

// Controller flag bits.
enum : unsigned int {
    CTRL_DELETE_WHEN_DONE = 0x4,
    CTRL_HELD = 0x8,
    CTRL_NOT_POOLED = 0x10,
    CTRL_UPDATING = 0x40000000,
    CTRL_PLAYING = 0x80000000,
};

class AnimationController {
public:
    virtual ~AnimationController() {}
    virtual void SetTime(float t) { time = t; }
    virtual float GetTime() const { return time; }
    virtual bool IsPlaying() const { return flags & CTRL_PLAYING; }
    virtual bool IsUpdating() const { return flags & CTRL_UPDATING; }
    virtual void Stop() { flags &= ~(CTRL_PLAYING | CTRL_UPDATING); }
    void Start() { flags |= CTRL_PLAYING | CTRL_UPDATING; }
    // Advances by dt seconds of an animation lasting `seconds`; true once the
    // controller has finished (never while held).
    bool Advance(float dt, float seconds);

    unsigned int flags = 0;
    float time = 0.0f;
    float weight = 0.0f;
    int loopCount = 0;
    float speed = 1.0f;
    float blendInSpeed = 0.0f;
    float blendOutSpeed = 0.0f;
    int priority = 0;
    int playState = 0; // a play state callers set (preview sets 5); read by nothing yet
    IControllerPool* pool = nullptr;
    AnimationController* link = nullptr; // free list or block list of the pool
};

class SimpleAnimationController : public AnimationController {
public:
    void Initialise(const Animation* anim, int prio);
    const Animation* animation = nullptr;
    float previousTime = 0.0f;
};

class CycleAnimationController : public AnimationController {
public:
    static constexpr int kMaxAnimations = 6;
    explicit CycleAnimationController(int prio = 0) { Initialise(prio); }
    void Initialise(int prio);
    void SetAnimation(int index, float position, const Animation* anim);

    const Animation* animations[kMaxAnimations];
    float positions[kMaxAnimations];
    float cyclePosition = 0.0f;
};

// A free list of controllers grown by blocks of 65: the first of a block
// links the pool's block list, the rest serve.
template <class T> class ControllerPool : public IControllerPool {
public:
    static constexpr int kBlock = 65;
    ~ControllerPool() override { DestroyBlocks(); }
    T* Take() {
        if (!freeHead) {
            T* block = new T[kBlock];
            block[0].link = blockHead;
            blockHead = &block[0];
            for (int i = kBlock - 1; i >= 2; --i) {
                block[i].link = freeHead;
                freeHead = &block[i];
            }
            block[1].pool = this;
            return &block[1];
        }
        T* c = static_cast<T*>(freeHead);
        freeHead = c->link;
        c->link = nullptr;
        c->pool = this;
        return c;
    }
    void Return(AnimationController* c) override {
        c->link = freeHead;
        freeHead = c;
    }
    // Level clean-up: every block goes, with the controllers in it.
    void DestroyBlocks() {
        while (blockHead) {
            AnimationController* next = blockHead->link;
            delete[] static_cast<T*>(blockHead);
            blockHead = next;
        }
        freeHead = nullptr;
    }
    int NumBlocks() const {
        int n = 0;
        for (AnimationController* b = blockHead; b; b = b->link) ++n;
        return n;
    }

private:
    AnimationController* freeHead = nullptr;
    AnimationController* blockHead = nullptr;
};

extern ControllerPool<SimpleAnimationController> gSACPool;
extern ControllerPool<CycleAnimationController> gCACPool;

struct AnimTrigger {
    int type;
};

class Skeleton {
public:
    explicit Skeleton(int bones = 0) : numBones(bones) {}
    ~Skeleton() { RemoveAllAnimations(); }
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    void AddAnimation(const Animation& a) { animations.push_back(a); }
    const Animation* GetAnimation(const char* name) const;
    void AddAnimationController(AnimationController* c);
    void UpdateAnimations(float dt);
    void RemoveAllAnimations();
    int GetNumBones() const { return numBones; }
    const std::vector<AnimationController*>& Controllers() const { return controllers; }

    void* owner = nullptr; // the entity the model belongs to
    static constexpr int kMaxTriggers = 16;
    int numPendingTriggers = 0;
    AnimTrigger pendingTriggers[kMaxTriggers] = {};

private:
    static void Retire(AnimationController* c);
    // Records the triggers a controller passed going from time `from` to `to`.
    void CollectTriggers(const SimpleAnimationController& c, float from, float to);

    int numBones;
    std::vector<Animation> animations;
    std::vector<AnimationController*> controllers; // by descending priority
};

} // namespace ZULD
