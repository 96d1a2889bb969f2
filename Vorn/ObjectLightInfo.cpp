/*
 * Estimates, for registered objects, which lights reach them and how much of each is unblocked,
 * and hands the result to the base object slot by slot. A record holds three light slots and comes
 * from a fixed pool, threaded on either the free list or the active list. Update first runs
 * Evaluate on the active records, which picks lights and wears down old estimates after a move. It
 * then shares a limited number of shadow rays among the unfinished slots, so an estimate builds up
 * over several frames. An object must be registered before its shadow flag can be set.
 */
#include "Vorn/ObjectLightInfo.h"

#include <algorithm>
#include <cmath>

#include "Components/MathLib/RandKnuth.h"
#include "Vorn/LightManager.h"
#include "Vorn/PS2/QIBBaseObj.h"
#include "Vorn/Transform.h"
#include "Vorn/VornInternal.h"

namespace Vorn {

namespace {

float Clamp10(float v) { return std::clamp(v, 0.0f, ObjectLightInfo::kFullSamples); }

bool SamePosition(const MathLib::Vec4f& a, const MathLib::Vec4f& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Touching faces count as inside.
bool Inside(const MathLib::BBox3& inner, const MathLib::BBox3& outer) {
    return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.min.z >= outer.min.z &&
           inner.max.x <= outer.max.x && inner.max.y <= outer.max.y && inner.max.z <= outer.max.z;
}

// A light index of -1 marks an empty slot.
bool HasLight(const ObjectLightInfo::Record& r) {
    return r.slots[0].light != -1 || r.slots[1].light != -1 || r.slots[2].light != -1;
}

MathLib::Vec3f Centre(const MathLib::BBox3& b) {
    return MathLib::Vec3f{(b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, (b.min.z + b.max.z) * 0.5f};
}

} // namespace

// Grows the box by a fifth of its size on both sides and returns the new max corner: 0 to 10 on an
// axis becomes -2 to 12. This margin lets an object move a little before its lights are chosen
// again.
MathLib::Vec3f ExpandBounds(MathLib::BBox3& box) {
    const MathLib::Vec3f s = box.max - box.min;
    box.min = box.min - s * 0.2f;
    box.max = box.max + s * 0.2f;
    return box.max;
}

// An object without bounds gives a default box instead of a transformed one.
MathLib::BBox3 GetWorldBounds(baseobj* object) {
    const MathLib::Vec4f* b = QIBGetBounds(object);
    if (!b) return MathLib::BBox3{};
    const MathLib::BBox3 local(MathLib::Vec3f{b[0].x, b[0].y, b[0].z}, MathLib::Vec3f{b[1].x, b[1].y, b[1].z});
    return RendSupt::TransformBounds(local, QIBGetBaseObjMatrix(object));
}

// Rates a move from 1 to 10, in tenths of the old box's diagonal between the two centres: 5 units
// against a diagonal of 20 gives 2.5, cut to 2. The result is subtracted from sample counts, so
// even a tiny move costs one sample.
int GetChangeAmount(const MathLib::BBox3& before, const MathLib::BBox3& now) {
    const MathLib::Vec3f d = before.max - before.min;
    const float diagonal = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A box without extent cannot scale the move; the least change is returned and the division
    // avoided.
    if (diagonal == 0.0f) return 1;
    const MathLib::Vec3f m = Centre(now) - Centre(before);
    const float moved = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
    const float tenths = moved / diagonal * 10.0f;
    // Clamped before the conversion so a far move cannot overflow the int.
    if (!(tenths < 10.0f)) return 10;
    return std::max(static_cast<int>(tenths), 1);
}

// Returns the index of the closest light nearer than 1000000, or -1. On equal distances the lower
// index wins. The skipped indices are those held by the object's other slots; -1 there skips
// nothing.
int FindNearestLight(const MathLib::Vec3f& point, const MathLib::BBox3&, ILightManagerInternal* lights, int skipA,
                     int skipB) {
    if (!lights) return -1;
    const MathLib::Vec4f p{point.x, point.y, point.z, 1.0f};
    int best = -1;
    float nearest = 1000000.0f;
    const int n = lights->GetNumberOfLights();
    for (int i = 0; i < n; ++i) {
        if (i == skipA || i == skipB) continue;
        ILightInternal* light = lights->GetLightNumInternal(i);
        if (!light) continue;
        const float d = light->Distance(p);
        if (d < nearest) {
            nearest = d;
            best = i;
        }
    }
    return best;
}

IObjectLightInfo* IObjectLightInfo::CreateObjectLightInfo() { return new ObjectLightInfo; }

// Threads the pool from the back, so the first record handed out is pool_[0].
ObjectLightInfo::ObjectLightInfo() : pool_(new Record[kPoolSize]) {
    for (int i = kPoolSize - 1; i >= 0; --i) {
        pool_[i].next = free_;
        free_ = &pool_[i];
    }
}

ObjectLightInfo::~ObjectLightInfo() { delete[] pool_; }

ObjectLightInfo::Record* ObjectLightInfo::FindRecord(const baseobj* object) const {
    for (Record* r = active_; r; r = r->next)
        if (r->object == object) return r;
    return nullptr;
}

const ObjectLightInfo::Record* ObjectLightInfo::Find(const baseobj* object) const { return FindRecord(object); }

int ObjectLightInfo::GetNumberOfRecords() const {
    int n = 0;
    for (const Record* r = active_; r; r = r->next) ++n;
    return n;
}

// Takes the head of the free list and puts it at the head of the active list, so newer objects
// come first in Update. Registration does not look for an existing record.
void ObjectLightInfo::RegisterObject(baseobj* object) {
    // A full pool leaves the object unlit by this; there is nothing to
    // light without an object.
    if (!free_ || !object) return;
    Record* r = free_;
    free_ = r->next;
    r->object = object;
    r->bounds = GetWorldBounds(object);
    ExpandBounds(r->bounds);
    // Off by one in x, so the next Update evaluates it.
    r->lastPosition = QIBGetBaseObjMatrix(object).row[3] + MathLib::Vec4f{1.0f, 0.0f, 0.0f, 0.0f};
    r->shadowFlag = 0;
    for (Slot& s : r->slots) s = Slot{};
    r->next = active_;
    active_ = r;
}

// Walking the links instead of the records lets the head and a middle record be unlinked the same
// way. An unknown object changes nothing.
void ObjectLightInfo::DeregisterObject(baseobj* object) {
    for (Record** link = &active_; *link; link = &(*link)->next) {
        Record* r = *link;
        if (r->object != object) continue;
        *link = r->next;
        r->object = nullptr;
        r->next = free_;
        free_ = r;
        return;
    }
}

void ObjectLightInfo::SetObjectShadowFlag(baseobj* object, bool on) {
    if (Record* r = FindRecord(object)) r->shadowFlag = on ? 1 : 0;
}

bool ObjectLightInfo::GetObjectShadowFlag(baseobj* object) {
    const Record* r = FindRecord(object);
    return r && r->shadowFlag != 0;
}

void ObjectLightInfo::Update() {
    Update(theVornInternal.GetLightManagerInternal(), theVornInternal.GetCollisionManager());
}

// Brings one record up to date with its object's position. False keeps the record's slots out of
// the count in Update's first pass.
bool ObjectLightInfo::Evaluate(Record& r, ILightManagerInternal* lights) {
    const MathLib::Vec4f position = QIBGetBaseObjMatrix(r.object).row[3];
    // Compares the translation row alone, so turning on the spot does not count as a move.
    if (SamePosition(position, r.lastPosition)) return true;
    const MathLib::BBox3 now = GetWorldBounds(r.object);
    // Inside the widened box the lights stay. lastPosition is left as it was, so the object is
    // tested again next time.
    if (HasLight(r) && Inside(now, r.bounds)) return true;

    // Must be measured before r.bounds is overwritten, as it compares the old widened box with the
    // new one.
    const float change = static_cast<float>(GetChangeAmount(r.bounds, now));
    r.bounds = now;
    ExpandBounds(r.bounds);
    // With lights chosen and the shadow flag clear, the box follows the object but the slots keep
    // their lights and samples.
    if (HasLight(r) && r.shadowFlag == 0) return false;

    r.lastPosition = position;
    const MathLib::Vec3f p{position.x, position.y, position.z};
    for (int i = 0; i < 3; ++i) {
        Slot& s = r.slots[i];
        ILightInternal* light = s.light >= 0 ? lights->GetLightNumInternal(s.light) : nullptr;
        if (!light || !light->Overlap(r.bounds)) {
            // Passing the other two slots' lights keeps one light from filling two slots. The
            // estimate restarts from zero because its samples belonged to the previous light.
            s.light = FindNearestLight(p, r.bounds, lights, r.slots[(i + 1) % 3].light, r.slots[(i + 2) % 3].light);
            s.samples = s.unshadowed = 0.0f;
            if (s.light < 0) QIBSetBaseObjLightInfo(r.object, i, 0, 0.0f);
            continue;
        }
        // Still lit by the same light: the estimate loses weight by how far
        // the object moved. A slot left without samples keeps no unshadowed
        // ones either (the estimate must stay within its samples).
        const float samples = s.samples - change;
        // The division uses the already reduced count. With 10 samples, 6 of them unshadowed, and
        // a change of 2, samples become 8 and unshadowed 6 - 6 / 8 * 2 = 4.5.
        const float unshadowed = samples > 0.0f ? s.unshadowed - s.unshadowed / samples * change : 0.0f;
        s.samples = Clamp10(samples);
        s.unshadowed = Clamp10(unshadowed);
    }
    return true;
}

void ObjectLightInfo::Update(ILightManagerInternal* lights, ICollisionManager* collision) {
    if (!lights || !collision) return;

    // Pass 1: evaluate, and count the slots still sampling.
    int unfinished = 0, wanted = 0;
    for (Record* r = active_; r; r = r->next) {
        if (!Evaluate(*r, lights)) continue;
        for (const Slot& s : r->slots)
            if (s.light != -1 && s.samples < kFullSamples) {
                ++unfinished;
                wanted += static_cast<int>(kFullSamples - s.samples);
            }
    }
    // Besides saving work, this keeps the division below from having a zero divisor.
    if (unfinished == 0) return;

    // Pass 2: this frame's samples per slot.
    const int budget = wanted < 31 ? wanted : 10;
    // Four slots wanting 30 samples together get 30 / 4 = 7 each; wanting 40, the budget drops to
    // 10 and they get 2. The step is at least 1, so a slot that is reached always advances.
    const int step = unfinished >= budget ? 1 : budget / unfinished;

    // Pass 3: shadow rays, at most kSamplesPerUpdate (checked before each
    // slot, so a slot in progress finishes its step).
    int taken = 0;
    for (Record* r = active_; r; r = r->next) {
        for (int i = 0; i < 3; ++i) {
            Slot& s = r->slots[i];
            if (s.light == -1 || s.samples >= kFullSamples) continue;
            // Slots further down the list wait for a later Update, when those ahead have filled up
            // and are skipped.
            if (taken >= kSamplesPerUpdate) return;
            ILightInternal* light = lights->GetLightNumInternal(s.light);
            if (!light) continue;
            const MathLib::Vec4f* box = QIBGetBounds(r->object);
            const MathLib::Vec4f& t = QIBGetBaseObjMatrix(r->object).row[3];
            const MathLib::Vec3f size{box[1].x - box[0].x, box[1].y - box[0].y, box[1].z - box[0].z};
            // The local box's centre is moved by the object's translation; rotation is not
            // applied.
            const MathLib::Vec3f centre{t.x + (box[0].x + box[1].x) * 0.5f, t.y + (box[0].y + box[1].y) * 0.5f,
                                        t.z + (box[0].z + box[1].z) * 0.5f};
            for (int n = 0; n < step && s.samples < kFullSamples; ++n) {
                const MathLib::Vec4f u = MathLib::gRandKnuth.RandSigned();
                // Multiplying by the absolute value squares the number but keeps its sign, which
                // draws points towards the centre. With u.x = 0.5 and a size of 8 the offset is
                // 0.5 * 0.5 * 8 * 0.25 = 0.5.
                const MathLib::Vec4f point{centre.x + u.x * std::fabs(u.x) * size.x * 0.25f,
                                           centre.y + u.y * std::fabs(u.y) * size.y * 0.25f,
                                           centre.z + u.z * std::fabs(u.z) * size.z * 0.25f, 0.0f};
                if (!light->IsShadowed(point)) s.unshadowed += 1.0f;
                s.samples += 1.0f;
                ++taken;
            }
            // The unshadowed share is passed on even while sampling is unfinished. The loop has
            // run at least once here, so samples is not zero.
            QIBSetBaseObjLightInfo(r->object, i, s.light, s.unshadowed / s.samples);
        }
    }
}

} // namespace Vorn
