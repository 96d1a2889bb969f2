// Skeleton instances: bones with weight budgets, transform blending, bone
// matrices, the controller list and trigger dispatch.
#include <algorithm>
#include <cstring>

#include "Components/Zuld/Zuld.h"
#include "core/DbgPrint.h"
#include "platform/ee/kernel.h"
#include "platform/host/GameWarnings.h"
#include "platform/host/Settings.h"

namespace ZULD {

AnimationTransformPool gATPool;

namespace {
// Stored orientations are integers: x, y and z in units of 1/32767, w in units of 1/1024. This one
// unpacks to (0, 0, 0, -1), the same rotation as the identity.
const AnimationOrientation emptyOrientation{0, 0, 0, -1024};
const AnimationPosition emptyPosition{0.0f, 0.0f, 0.0f};
constexpr float kOrientationScale = 1.0f / 32767.0f;
constexpr float kWScale = 1.0f / 1024.0f;

bool Tracing() { return platform::TraceOn("anim"); }
} // namespace

// ---------------------------------------------------------------- geometry

GeometryInfo::GeometryInfo(int bones)
    : usage(static_cast<size_t>(std::max(bones, 0)), 1), length(static_cast<size_t>(std::max(bones, 0)), 1.0f),
      offset(static_cast<size_t>(std::max(bones, 0)), MathLib::Vec3f{0, 0, 0}), boneCount(std::max(bones, 0)) {}

// ---------------------------------------------------------------- transforms

Transform::Transform(OMatrix const& m, float len) : orientation(m) {
    // Positions are kept in units of the bone's length, so one pose fits rigs of different size:
    // an offset of 6 on a bone of length 2 is stored as 3, and GetMatrix makes it 12 for a length
    // of 4. A length of 0 gives position 0 instead of a division by zero.
    const float inv = len != 0.0f ? 1.0f / len : 0.0f;
    position = MathLib::Vec3f{m.row[3].x * inv, m.row[3].y * inv, m.row[3].z * inv};
}

// f is the share of the other transform: 0 keeps this one, 1 takes the other. Rotation goes along
// the arc, position along the straight line.
void Transform::BlendTo(Transform const& to, float f) {
    orientation = orientation.Slerp(to.orientation, f);
    position = MathLib::Vec3f{position.x * (1.0f - f) + to.position.x * f, position.y * (1.0f - f) + to.position.y * f,
                              position.z * (1.0f - f) + to.position.z * f};
}

void Transform::MovementScale(float f) {
    if (f == 1.0f) return;
    if (f == 0.0f) {
        orientation = MathLib::Quat(0, 0, 0, 1);
        position = MathLib::Vec3f{0, 0, 0};
        return;
    }
    orientation.w *= f;
    position = MathLib::Vec3f{position.x * f, position.y * f, position.z * f};
}

void Transform::GetMatrix(OMatrix* out, float len) const {
    if (!out) return;
    *out = OMatrix(orientation, MathLib::Vec3f{position.x * len, position.y * len, position.z * len});
}

// ---------------------------------------------------------------- bones

void Bone::AddTransform(AnimationOrientation const* o, AnimationPosition const* p, float weight, float ms) {
    // A bone hands out its weight on a first come, first served basis: with limit 1, scale 1 and
    // 0.7 already used, a request for 0.5 gets 0.3. Controllers apply in falling priority, so the
    // higher ones are served first.
    const float e = std::min(limit - usedWeight, weight * scale);
    if (e == 0.0f) return;
    if (QueuedTransform* r = gATPool.Get()) {
        // Only the pointers are queued, so the orientation and position must stay valid until
        // BlendTransforms reads them.
        r->orientation = o;
        r->position = p;
        r->weight = e;
        r->movementScale = ms;
        // Adding at the head reverses the order: the transform queued last, from the lowest
        // priority, is blended first.
        r->next = queue;
        queue = r;
    }
    usedWeight += e;
}

// Resets the pool that all bones share, not just this bone's entries. ApplyAnimations queues for
// all bones before it blends the first; an AddTransform between two blends could be given an entry
// that a later bone still has to read.
void Bone::ClearTransforms() {
    queue = nullptr;
    usedWeight = 0.0f;
    gATPool.Reset();
}

void Bone::BlendTransforms() {
    // Starts with the weight nobody claimed, which is the share the previous pose keeps. With one
    // transform of 0.5, acc goes from 0.5 to 1 and the old pose is blended halfway. With 0.25
    // queued under 0.75, acc starts at 0, the 0.25 one replaces the pose, and the other is blended
    // in by 0.75 / 1.
    float acc = 1.0f - usedWeight;
    for (QueuedTransform* r = queue; r; r = r->next) {
        acc += r->weight;
        Transform t;
        t.orientation = MathLib::Quat(static_cast<float>(r->orientation->x) * kOrientationScale,
                                      static_cast<float>(r->orientation->y) * kOrientationScale,
                                      static_cast<float>(r->orientation->z) * kOrientationScale,
                                      static_cast<float>(r->orientation->w) * kWScale);
        t.position = MathLib::Vec3f{r->position->x, r->position->y, r->position->z};
        t.MovementScale(r->movementScale);
        if (r->weight == acc)
            pose = t;
        else
            pose.BlendTo(t, r->weight / acc);
    }
    ClearTransforms();
}

// ---------------------------------------------------------------- skeleton

Skeleton::Skeleton(SkeletonTemplate& t, GeometryInfo& g, OMatrix const* bindPose)
    : skeletonTemplate(&t), geometry(g), boneCount(std::max(0, std::min(t.boneCount, g.boneCount))),
      triggerHandlers(new TriggerHandlerList) {
    const float s = geometry.mirror ? -1.0f : 1.0f;
    root = OMatrix(MathLib::Vec4f{s, 0, 0, 0}, MathLib::Vec4f{0, 0, s, 0}, MathLib::Vec4f{0, 1, 0, 0},
                   MathLib::Vec4f{0, 0, 0, 1});
    bones.resize(static_cast<size_t>(boneCount));
    if (bindPose && boneCount > 0) {
        // Bone 0 takes the root matrix, and entry 0 of the bind pose is not read. The other
        // entries must exist up to boneCount. Each has its geometry offset removed before it is
        // scaled by length, as the stored pose does not contain the offset.
        bones[0].pose = Transform(root, geometry.length[0]);
        for (int i = 1; i < boneCount; ++i) {
            OMatrix m = bindPose[i];
            const MathLib::Vec3f& o = geometry.offset[static_cast<size_t>(i)];
            m.row[3].x -= o.x;
            m.row[3].y -= o.y;
            m.row[3].z -= o.z;
            bones[static_cast<size_t>(i)].pose = Transform(m, geometry.length[static_cast<size_t>(i)]);
        }
    }
}

Skeleton::~Skeleton() { delete triggerHandlers; }

// Asks for the prefixed name first and falls back to the plain one, so a prefix can replace some
// clips and share the rest. A null name is looked up as the empty string.
Animation const* Skeleton::GetAnimation(char const* animName) const {
    if (!animName) animName = "";
    Animation const* found = nullptr;
    if (geometry.namePrefix) {
        constexpr size_t kBuffer = 1024;
        const size_t lp = std::strlen(geometry.namePrefix), ln = std::strlen(animName);
        // Leaves room for the terminator, which the second copy brings along. A longer pair skips
        // the prefixed lookup and is not cut short.
        if (lp + ln < kBuffer) {
            char buffer[kBuffer];
            std::memcpy(buffer, geometry.namePrefix, lp);
            std::memcpy(buffer + lp, animName, ln + 1);
            found = skeletonTemplate->GetAnimation(buffer);
        }
    }
    if (!found) found = skeletonTemplate->GetAnimation(animName);
    // Each name once per template: which clips the game asks for, and which
    // of them the template lacks.
    if (platform::TraceOn("clips") && skeletonTemplate->clipsAsked.insert(animName).second)
        scePrintf("clips: %s \"%s\"%s\n", skeletonTemplate->fileName.c_str(), animName,
                  found ? "" : " is not on the disc");
    // A clip the game asks for that the template lacks is missing data,
    // whether or not the trace is on.
    if (!found && skeletonTemplate->clipsMissing.insert(animName).second)
        DbgReport(platform::LineKind::MissingData, "ZULD: %s: the skeleton template has no clip \"%s\"\n",
                  skeletonTemplate->fileName.c_str(), animName);
    return found;
}

int Skeleton::GetNumControllers() const {
    int n = 0;
    for (AnimationController* c = controllers; c; c = c->next) ++n;
    return n;
}

// Keeps the list in falling priority, which decides who gets bone weight first. The loop stops at
// an equal priority, so the newcomer goes ahead of its equals. A controller that is already
// playing is refused, as linking it twice would break the list.
void Skeleton::AddAnimationController(AnimationController* c) {
    if (!c || c->IsPlaying()) return;
    c->Start();
    AnimationController** at = &controllers;
    while (*at && (*at)->GetPriority() > c->GetPriority()) at = &(*at)->next;
    c->next = *at;
    *at = c;
    if (Tracing()) scePrintf("anim: controller %p added, priority %d\n", static_cast<void*>(c), c->GetPriority());
}

// The caller must have unlinked the controller and must not use it afterwards: it may go back to
// its pool or be deleted. With neither a usable pool nor the delete flag it is only stopped, and
// its owner keeps it.
void Skeleton::Release(AnimationController* c) {
    c->Stop();
    c->next = nullptr;
    if (Tracing()) scePrintf("anim: controller %p retired\n", static_cast<void*>(c));
    if (c->pool && !(c->flags & CTRL_NOT_POOLED))
        c->pool->Return(c);
    else if (c->flags & CTRL_DELETE_WHEN_DONE)
        delete c;
}

void Skeleton::RemoveAllAnimations() {
    while (AnimationController* c = controllers) {
        controllers = c->next;
        Release(c);
    }
}

void Skeleton::UpdateAnimations(float dt) {
    // Triggers nobody consumed last time are dropped here, so they stay pending for one update at
    // most.
    numPendingTriggers = 0;
    AnimationController** link = &controllers;
    while (AnimationController* c = *link) {
        const int r = c->UpdateAnimation(*this, dt);
        // A result of 1 means finished. The link then already points to the next controller, so
        // the loop continues without advancing.
        if (r == 1) {
            *link = c->next;
            Release(c);
            continue;
        }
        // Lower controllers are dropped before their own turn in this update. Bones the template
        // does not use are masked out: one that moves bones 1, 2 and 9, with 9 unused, is covered
        // by a controller on 1 and 2.
        if (r == 2) {
            // A fully blended controller drops the lower ones it covers.
            Bitfield const& cover = c->GetBoneCoverage();
            AnimationController** dl = &c->next;
            while (AnimationController* d = *dl) {
                if (!(d->flags & CTRL_KEEP_WHEN_COVERED) &&
                    cover.Covers(d->GetBoneCoverage() & skeletonTemplate->boneUsage)) {
                    *dl = d->next;
                    Release(d);
                } else {
                    dl = &d->next;
                }
            }
        }
        link = &c->next;
    }
    // Runs after the walk, so a handler that adds or removes controllers does not disturb the list
    // while it is being stepped through.
    HandleTriggers();
}

void Skeleton::ApplyAnimations() {
    for (AnimationController* c = controllers; c; c = c->next) c->ApplyAnimation(*this);
    const int mb = skeletonTemplate->movementBone;
    if (mb >= 0 && mb < boneCount && GetBoneUsage(mb)) {
        Bone& b = bones[static_cast<size_t>(mb)];
        // Fills the movement bone's unclaimed weight with an empty transform; otherwise
        // BlendTransforms would keep that share of the last pose and the movement would go on.
        // With 0.25 used, the limit is 1, the scale 0.75, and the empty transform gets 0.75. At
        // full weight it gets 0 and is not queued.
        b.limit = std::min(b.usedWeight + 1.0f, 1.0f);
        b.scale = b.limit - b.usedWeight;
        b.AddTransform(&emptyOrientation, &emptyPosition, 1.0f, 1.0f);
    }
    for (Bone& b : bones) b.BlendTransforms();
}

// The array needs boneCount entries. Those of unused bones are left untouched, so the caller must
// give them a value beforehand. The movement bone gets no geometry offset, as its position is
// movement and not a place in the rig.
void Skeleton::GetBoneMatrices(OMatrix* out) const {
    if (!out || boneCount <= 0) return;
    out[0] = root;
    const int mb = skeletonTemplate->movementBone;
    for (int i = 1; i < boneCount; ++i) {
        if (!GetBoneUsage(i)) continue;
        bones[static_cast<size_t>(i)].pose.GetMatrix(&out[i], geometry.length[static_cast<size_t>(i)]);
        if (i != mb) {
            const MathLib::Vec3f& o = geometry.offset[static_cast<size_t>(i)];
            out[i].row[3].x += o.x;
            out[i].row[3].y += o.y;
            out[i].row[3].z += o.z;
        }
    }
}

int Skeleton::GetBoneUsage(int bone) const {
    if (bone < 0 || bone >= geometry.boneCount) return 0;
    return geometry.usage[static_cast<size_t>(bone)];
}

// Stores the pointer, so the trigger must live until it is handled. When the list is full the new
// trigger is refused and the earlier ones stay.
bool Skeleton::QueueTrigger(AnimationTrigger const* trigger) {
    if (numPendingTriggers >= kMaxTriggers) return false;
    pendingTriggers[numPendingTriggers++] = trigger;
    return true;
}

bool Skeleton::HandleTrigger(AnimationTrigger const* trigger, Skeleton* skeleton) {
    return triggerHandlers->HandleTrigger(trigger, skeleton);
}

void Skeleton::HandleTriggers() {
    int kept = 0;
    for (int i = 0; i < numPendingTriggers; ++i) {
        AnimationTrigger const* t = pendingTriggers[i];
        // The skeleton's own handlers come first, and the global list is asked only about what
        // they leave.
        const bool consumed = HandleTrigger(t, this) || globalTriggerHandlerList.HandleTrigger(t, this);
        if (Tracing())
            scePrintf("anim: trigger \"%s\" kind \"%s\" type %d at %g %s\n", t->name, t->kind, t->type,
                      static_cast<double>(t->time), consumed ? "consumed" : "pending");
        // Cleared before the trigger is stored again, because kept may equal i and the other order
        // would wipe it. If the first of two is consumed, the second moves from slot 1 to slot 0.
        pendingTriggers[i] = nullptr;
        if (!consumed) pendingTriggers[kept++] = t;
    }
    numPendingTriggers = kept;
}

// These objects are shared by all skeletons, so no bone may have a queue waiting to be blended
// when this runs.
void InitialiseStatics() {
    gATPool.Reset();
    gSACPool.Empty();
    gCACPool.Empty();
    globalTriggerHandlerList.Clear();
}

} // namespace ZULD
