// The surveillance camera's helpers: the head states its cascade asks each
// frame, the shared head move, and the guarded look-up of an entity by id.
#include <algorithm>
#include <cmath>

#include "GameEntities/HEADERS/CCTVCamera.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "collision/RayCast.h"
#include "core/DbgPrint.h"
#include "world/Util.h"
#include "world/World.h"

// Poses a surveillance camera's head through a set of states that share one CameraStateRecord,
// reached through the context. Each Run returns 1 when it has taken charge of the head and 0 when
// it declines, which every state does once the camera is broken. Player control needs the
// controlled flag, tracking needs a recent sighting, and the sweep and the rest pose accept
// otherwise. Tracking and the rest pose both turn the head with MoveTowards. Separately,
// GuardedDereference resolves an id to an entity, logging and returning null when the id is -1,
// the entity is missing or its class differs; a null class name skips the class test.
Entity* Util::GuardedDereference(int entityId, const char* className) {
    WorldEntities* w = EntityWorld();
    Entity* e = w && entityId != -1 ? w->GetEntityFromWorld(entityId) : nullptr;
    if (!e) {
        DbgPrint("ERROR: Util::GuardedDereference: Couldn't find entity.\n");
        return nullptr;
    }
    if (className && (!theWorld || e->classId != theWorld->ClassIDFromName(className))) {
        DbgPrint("ERROR: Util::GuardedDereference: Entity was of wrong class.\n");
        return nullptr;
    }
    return e;
}

namespace cctv {

// Gives 0 without a world, and MoveTowards then leaves the head where it is.
float FrameStep() {
    return theWorld ? theWorld->frameStep : 0.0f;
}

// Splits one step between two axes in proportion to their distances, so both arrive together. With
// 0.3 and 0.1 to go and a step of 0.04, they move 0.03 and 0.01. The inputs are taken by value, so
// callers may pass the same variables as outputs.
void MoveTowards(float a, float b, float targetA, float targetB, float step, float& outA, float& outB) {
    const float da = std::fabs(a - targetA), db = std::fabs(b - targetB);
    // Within a step (a head at rest with a zero step included: 0/0 would
    // give no pose) both reach their targets.
    if (da + db <= step) {
        outA = targetA;
        outB = targetB;
        return;
    }
    const float sa = step * da / (da + db), sb = step * db / (da + db);
    outA = a + (targetA > a ? sa : -sa);
    outB = b + (targetB > b ? sb : -sb);
}

namespace {
// The cast is unchecked: the context's user pointer must be a CameraStateRecord.
CameraStateRecord& CctvRecordOf(const IState::Context& c) {
    return *static_cast<CameraStateRecord*>(c.user);
}
constexpr float kCctvHeadTurnRate = 0.4f;  // radians a second, shared by both axes
constexpr float kCctvSweepRate = 0.2f;     // radians a second
constexpr float kCctvTrackMemory = 4.0f;   // seconds the head follows what it last saw
constexpr float kCctvRetrackAngle = 0.3f;  // radians
} // namespace

int State_Controllable::Run(const IState::Context& c) {
    CameraStateRecord& r = CctvRecordOf(c);
    if (r.broken || !r.controlled) return 0;
    // The inputs start at zero, so without a world the pose holds and the state still keeps
    // control.
    float tiltInput = 0.0f, panInput = 0.0f, zoomInput = 0.0f;
    if (theWorld) {
        tiltInput = theWorld->WORLDControlRead(0, 21, CONTROLMODE_ANALOG);
        panInput = theWorld->WORLDControlRead(0, 20, CONTROLMODE_ANALOG);
        zoomInput = theWorld->WORLDControlRead(0, 23, CONTROLMODE_ANALOG);
    }
    r.tilt += c.frameTime * tiltInput * 0.46774828f;
    r.pan += c.frameTime * panInput * 0.53232545f;
    // The limits are applied after the input is added, so the stored angles never end a frame
    // outside them.
    r.pan = std::clamp(r.pan, PanMinimum, PanMaximum);
    r.tilt = std::clamp(r.tilt, TiltMinimum, TiltMaximum);
    // The sign is negative so that positive input narrows the view: full input for 0.1 seconds
    // takes off 3.
    r.fieldOfView += c.frameTime * zoomInput * -30.0f;
    return 1;
}

int State_Tracking::Run(const IState::Context& c) {
    CameraStateRecord& r = CctvRecordOf(c);
    if (r.broken) return 0;
    WorldEntities* w = EntityWorld();
    auto* view = dynamic_cast<WorldCamera*>(w && ViewCameraId != -1 ? w->GetEntityFromWorld(ViewCameraId) : nullptr);
    Entity* seen = nullptr;
    MathLib::Vec3f seenAim{0, 0, 0};
    if (view && w) {
        // The loop does not stop at a match, so when several entities are visible the last one in
        // WatchedIds wins.
        for (int watched : WatchedIds) {
            Entity* e = watched == -1 ? nullptr : w->GetEntityFromWorld(watched);
            if (!e || !Util::IsWithinFov(view, e, MathLib::Vec2f{0, 0}, MathLib::Vec2f{0, 0})) continue;
            MathLib::BBox3 bounds;
            e->MyBounds(bounds);
            const MathLib::Vec3f aim = e->matrix.row[3].Xyz() + bounds.centre;
            const Collision::MRayObjRec* hit = RayCast(Origin, aim, 1, RayFilter, 0x4800, nullptr);
            // A ray that hits nothing, or hits the watched entity itself, counts as a clear view;
            // any other hit blocks it.
            if (hit && !(hit->object && hit->object->userKind == 1 && hit->object->userData == e)) continue;
            seen = e;
            seenAim = aim;
        }
    }
    const float now = theWorld ? theWorld->gameTime : 0.0f;
    if (seen) {
        // Limited to the state's first moment, so a target that stays in view does not restart the
        // script every frame.
        if (c.timeInState == 0.0f) {
            MissionTrace("camera %d: spotted %d", Owner ? Owner->id : -1, seen->id);
            if (Owner && SpottedEvent != -1) Owner->ScriptStart(SpottedEvent, true);
        }
        if (seen->id != lastSeenId) {
            if (lastSeenId != -1) MissionTrace("camera %d: tracks %d", Owner ? Owner->id : -1, seen->id);
            lastSeenId = seen->id;
        }
        LastSeenTime = now;
        // The zero w makes this a direction, so only the rotation applies. In head space y points
        // forward: d = (1, 1, 0) gives a pan of about 0.785.
        const MathLib::Vec3f d = InverseHeadRotation.TransformDirection(
                                                          MathLib::Vec4f{seenAim.x - Origin.x, seenAim.y - Origin.y,
                                                                         seenAim.z - Origin.z, 0.0f})
                                     .Xyz();
        const float pan = std::clamp(std::atan2(d.x, d.y), PanMinimum, PanMaximum);
        const float tilt = std::clamp(std::atan2(d.z, d.y), TiltMinimum, TiltMaximum);
        if (std::fabs((std::fabs(pan) - std::fabs(TrackedPan)) + (std::fabs(tilt) - std::fabs(TrackedTilt))) >
            kCctvRetrackAngle) {
            TrackedPan = pan;
            TrackedTilt = tilt;
        }
    }
    // The head keeps turning to the remembered angles after the target is lost: last seen at 10
    // seconds, it is followed until just before 14.
    if (now < LastSeenTime + kCctvTrackMemory) {
        MoveTowards(r.tilt, r.pan, TrackedTilt, TrackedPan, FrameStep() * kCctvHeadTurnRate, r.tilt, r.pan);
        return 1;
    }
    // Forgetting the id makes the next sighting count as a new one.
    lastSeenId = -1;
    return 0;
}

int State_Panning::Run(const IState::Context& c) {
    CameraStateRecord& r = CctvRecordOf(c);
    if (r.broken) return 0;
    const float step = c.frameTime * kCctvSweepRate;
    // The limit is tested before the step, so the pan can pass it by up to one step, and the frame
    // that reverses does not move.
    if (Direction == 1) {
        if (r.pan > PanMaximum)
            Direction = 0;
        else
            r.pan += step;
    } else {
        if (r.pan < PanMinimum)
            Direction = 1;
        else
            r.pan -= step;
    }
    // Closes a share of the gap equal to the frame time, a tenth of it in 0.1 seconds. The cap at
    // 1 keeps a long frame from overshooting.
    r.tilt += (RestTilt - r.tilt) * std::min(c.frameTime, 1.0f);
    return 1;
}

int State_Default::Run(const IState::Context& c) {
    CameraStateRecord& r = CctvRecordOf(c);
    if (r.broken) return 0;
    MoveTowards(r.tilt, r.pan, RestTilt, RestPan, FrameStep() * kCctvHeadTurnRate, r.tilt, r.pan);
    return 1;
}

} // namespace cctv
