/*
 * Runs a security camera that can be panned, watched through and broken, together with the view
 * camera that rides on its head. Init spawns the view camera as a child and keeps its id in
 * ViewCamera; until then UpdatePosition leaves the head alone. From then on UpdatePosition sends
 * pan, tilt and field of view through the HeadStates machine, poses the head bone with the result
 * and hands the field of view on, while the view camera rebuilds the head's matrix from Pan and
 * Tilt. Loading must come before InitialiseEntityMembers, which turns the loaded angles into
 * radians, and the head states are built from those later.
 */
#include "GameEntities/HEADERS/CCTVCamera.h"

#include <algorithm>
#include <cmath>

#include "Components/EntityLibs/ModelInstance.h"
#include "Components/EntityLibs/SpawnData.h"
#include "GameEntities/HEADERS/CctvJunctionBox.h"
#include "GameEntities/HEADERS/DeviceSupport.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "Vorn/Renderable.h"
#include "core/DbgPrint.h"
#include "world/PersistData.h"
#include "world/World.h"

// The hexadecimal value does not fit a signed int, and brace initialisation rejects a narrowing
// constant, so the cast is required. constinit has the factory filled in before dynamic
// initialisation starts.
constinit EntityFactoryOf<CCTVCamera> CCTVCameraFactoryBase{"CCTVCamera", "ENTITYsentient",
                                                            static_cast<int>(0xcaf8ec70), 1};
constinit EntityFactoryOf<LockToParentBoneCamera> LockToParentBoneCameraFactoryBase{"LockToParentBoneCamera",
                                                                                    "WorldCamera", 25042, 1};

// One switch shared by the cameras; UpdatePosition reads it as its last step.
unsigned char CCTVCamera::ShowCones = 0;

namespace {

// The camera's collision registry bits.
constexpr int kCctvCameraCollisionBits = 16;

// A raw-data list of 4-byte map entity indices: min(count, entries present);
// a negative count, or none, gives an empty list.
std::vector<int> CctvReadIndexList(PersistData* record, int count, const char* who, const char* what, int mapIndex) {
    std::vector<int> list;
    if (!record || count < 1) {
        if (count < 0) DbgPrint("WARNING: %s::FromMap: map record %d gives %d %s.\n", who, mapIndex, count, what);
        return list;
    }
    int size = 0;
    const unsigned char* block = record->GetInstanceData(size);
    if (!block || size < 0) {
        DbgPrint("WARNING: %s::FromMap: map record %d lacks its list of %d %s.\n", who, mapIndex, count, what);
        return list;
    }
    // Whole entries are counted, so a partial one at the end is dropped: a count of 5 with a
    // 10-byte block gives min(5, 2) = 2 entries and a warning.
    const int n = std::min(count, size / 4);
    if (n < count)
        DbgPrint("WARNING: %s::FromMap: map record %d's list holds %d of %d %s.\n", who, mapIndex, n, count, what);
    for (int i = 0; i < n; ++i) {
        // The bytes are joined low byte first, whatever the machine's own byte order or the
        // block's alignment: 2C 01 00 00 becomes 0x12C, which is 300.
        const unsigned char* p = block + 4 * i;
        list.push_back(static_cast<int>(static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8 |
                                        static_cast<unsigned>(p[2]) << 16 | static_cast<unsigned>(p[3]) << 24));
    }
    return list;
}

// Reads one string index at the record's cursor and loads the sound it names. An unreadable value
// or a negative index ends in nullptr, which the players of these sounds test for. The record
// itself is not tested, so the caller must have done that.
KAV::ISndResource* CctvLoadSound(PersistData* record) {
    int index = -1;
    if (!record->ReadIntData(&index)) return nullptr;
    const char* name = index >= 0 ? record->GetFixupString(index) : "";
    return name && *name ? Entity::Sound_Load(name) : nullptr;
}

} // namespace

namespace cctv {
std::vector<int> ReadIndexList(PersistData* record, int count, const char* who, const char* what, int mapIndex) {
    return CctvReadIndexList(record, count, who, what, mapIndex);
}
} // namespace cctv

// ---- CCTVCamera ---------------------------------------------------------------------

CCTVCamera::~CCTVCamera() {
    delete HeadStates;
    HeadStates = nullptr;
}

void CCTVCamera::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    if (!block) return;
    // A spawned camera reads the record's values up to the spotted event;
    // it has no broken event, sounds or watched list.
    FieldOfView = block->ReadSpawnBlockFLOAT();
    ShowTime = block->ReadSpawnBlockFLOAT();
    Reserved = block->ReadSpawnBlockBOOL();
    Pans = block->ReadSpawnBlockBOOL();
    Controllable = block->ReadSpawnBlockBOOL();
    block->ReadSpawnBlockINT(); // the watched count: no list follows a spawn block
    WatchedCount = 0;
    // The list's order is the order of the values in the block, with each maximum ahead of its
    // minimum. Swapping two entries would load the wrong limits without an error.
    for (float* f : {&RestPan, &RestTilt, &PanMaximum, &PanMinimum, &TiltMaximum, &TiltMinimum, &FieldOfViewMaximum,
                     &FieldOfViewMinimum})
        *f = block->ReadSpawnBlockFLOAT();
    SpottedEvent = block->ReadSpawnBlockEFFECT();
}

// The reads follow the record's layout one after another, so a value that is not wanted must still
// be read to keep the later ones in place. The watched list comes last, after the four sounds.
void CCTVCamera::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    record->ReadFloatData(&FieldOfView);
    record->ReadFloatData(&ShowTime);
    record->ReadBoolData(&Reserved);
    record->ReadBoolData(&Pans);
    record->ReadBoolData(&Controllable);
    record->ReadIntData(&WatchedCount);
    for (float* f : {&RestPan, &RestTilt, &PanMaximum, &PanMinimum, &TiltMaximum, &TiltMinimum, &FieldOfViewMaximum,
                     &FieldOfViewMinimum})
        record->ReadFloatData(f);
    if (!record->ReadEffectData(&SpottedEvent)) SpottedEvent = effect{0, -1};
    if (!record->ReadEffectData(&BrokenEvent)) BrokenEvent = effect{0, -1};
    BreakSound = CctvLoadSound(record);
    MoveLoopSound = CctvLoadSound(record);
    MoveStartSound = CctvLoadSound(record);
    MoveStopSound = CctvLoadSound(record);
    WatchedList = CctvReadIndexList(record, WatchedCount, "CCTVCamera", "watched entities", mapIndex);
    // The count becomes the number of entries really loaded, so a short or absent list cannot make
    // BuildHeadStates set up tracking with nothing to watch.
    WatchedCount = static_cast<int>(WatchedList.size());
}

void CCTVCamera::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    if (WorldEntities* w = EntityWorld()) w->WORLDAddToWorldGroup(id, "CAMERA");
    SetGravity(false);
    // Converts the angles in place, so a second call without a fresh load would scale them again:
    // 90 becomes about 1.571, then about 0.027. The field of view and its limits are left out and
    // stay in degrees.
    for (float* f : {&RestPan, &RestTilt, &PanMaximum, &PanMinimum, &TiltMaximum, &TiltMinimum})
        *f *= cctv::kDegreesToRadians;
    Broken = Moving = Controlled = false;
    JunctionBoxId = -1;
    // A machine built earlier holds copies of the old limits. Dropping it makes the next posed
    // update build one from the present values.
    delete HeadStates;
    HeadStates = nullptr;
    ViewCamera = -1;
    // Must follow the conversion above, since Pan and Tilt are in radians from here on.
    Pan = RestPan;
    Tilt = RestTilt;
    tracedBlind = false;
    Sound_SetRange(200.0f, 2000.0f);
}

void CCTVCamera::RemoveMeFromWorld(bool fromOwnThread) {
    WatchedList.clear();
    // The tracking state keeps a raw pointer to this camera, so the machine goes before the camera
    // leaves the world. Clearing the pointer makes the destructor's delete harmless.
    delete HeadStates;
    HeadStates = nullptr;
    ENTITYsentient::RemoveMeFromWorld(fromOwnThread);
}

KAV::ISndResource* CCTVCamera::MySoundResource(int i) const {
    switch (i) {
    case 0:
        return BreakSound;
    case 1:
        return MoveLoopSound;
    case 2:
        return MoveStartSound;
    case 3:
        return MoveStopSound;
    default:
        return nullptr;
    }
}

void CCTVCamera::EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& rec, bool first) {
    ENTITYsentient::EntityCollisionHandler(other, rec, first);
    // Any collision breaks the camera for good.
    Broken = true;
}

// Passes the viewer on to the spawned view camera, if there is one, and marks the head as
// controlled. UpdatePosition copies that mark into the record for the head states;
// DeleteCameraFocus undoes both.
void CCTVCamera::MakeCameraFocus(int viewerId) {
    if (auto* view = dynamic_cast<LockToParentBoneCamera*>(Util::GuardedDereference(ViewCamera)))
        view->MakeCameraFocus(viewerId);
    Controlled = true;
    flagsA |= 0x100u;
}

void CCTVCamera::DeleteCameraFocus() {
    if (auto* view = dynamic_cast<LockToParentBoneCamera*>(Util::GuardedDereference(ViewCamera)))
        view->DeleteCameraFocus();
    Controlled = false;
    flagsA &= ~0x100u;
}

void CCTVCamera::SetShowCones(bool on) {
    ShowCones = on ? 1 : 0;
}

bool CCTVCamera::GetShowCones() {
    return ShowCones != 0;
}

void CCTVCamera::SetJunctionBox(CctvJunctionBox* box) {
    JunctionBoxId = box ? box->id : -1;
}

CctvJunctionBox* CCTVCamera::GetJunctionBox() const {
    if (JunctionBoxId == -1) return nullptr;
    WorldEntities* w = EntityWorld();
    Entity* e = w ? w->GetEntityFromWorld(JunctionBoxId) : nullptr;
    // A box that has gone, or an id now held by another class, blinds nothing.
    if (!e || !theWorld || e->classId != theWorld->ClassIDFromName("CctvJunctionBox")) return nullptr;
    return dynamic_cast<CctvJunctionBox*>(e);
}

// There are two ways to count as broken. Broken is set by a collision and lasts, while the
// junction box is asked afresh on each call, so a camera blinded by its box can see again if the
// box becomes hackable once more.
bool CCTVCamera::IsBroken() const {
    if (Broken) return true;
    const CctvJunctionBox* box = GetJunctionBox();
    return box && !box->IsHackable();
}

// ---- states ---------------------------------------------------------------------------

int CCTVCamera::Init() {
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetCollision(kCctvCameraCollisionBits);
    const int cls = theWorld ? theWorld->ClassIDFromName("LockToParentBoneCamera") : 0;
    // The block has room for three 4-byte values, 12 bytes in all. They must be written in the
    // order the spawned camera reads them: its own FromSpawn takes the bone reference after the
    // base class has read its share.
    if (Entity::SetUpSpawnBlock(cls, SPAWN_PARENT_MATRIX, 12)) {
        Entity::EntitySpawnBlock->SetSpawnBlockINT(0);
        Entity::EntitySpawnBlock->SetSpawnBlockFLOAT(FieldOfView);
        Entity::EntitySpawnBlock->SetSpawnBlockINT(0); // the head bone, "am-cctv-cam"
        ViewCamera = SpawnEntityAfterMe(cls, SPAWN_PARENT_MATRIX);
    }
    // Runs whether or not the set-up worked. If it failed, ViewCamera keeps the -1 from
    // InitialiseEntityMembers and UpdatePosition returns early.
    Entity::DeleteSpawnBlock();
    MissionTrace("camera %d: view camera %d", id, ViewCamera);
    state = 1;
    return 1;
}

int CCTVCamera::Monitering() {
    // True just for a camera blinded by its box, because Broken is ruled out first. Comparing it
    // with tracedBlind writes one trace line per change instead of one per run.
    const bool blind = !Broken && IsBroken();
    if (blind != tracedBlind) MissionTrace("camera %d: %s", id, blind ? "blinded" : "sees again");
    tracedBlind = blind;
    return Broken ? 2 : 1;
}

// Does the one-off work of breaking: sound, explosion and event. Returning 3 moves on to
// BrokenState, which returns itself, so later collisions do not repeat these effects.
int CCTVCamera::Breaking() {
    state = 2;
    MissionTrace("camera %d: broken", id);
    if (BreakSound) Sound_PlayWithVolume(BreakSound, 1.0f, nullptr, 0);
    devices::SpawnExplosion(*this, 0, 0.1f, 1, 500.0f, -1, false);
    devices::StartEvent(*this, BrokenEvent);
    return 3;
}

int CCTVCamera::BrokenState() {
    state = 3;
    return 3;
}

void CCTVCamera::Despatch(int s, bool isTrigger) {
    // The table starts at state -3, so the three script handlers take -3 to -1, and Init,
    // Monitering, Breaking and BrokenState are 0 to 3. The numbers returned by the state methods
    // depend on this order.
    static int (CCTVCamera::*const kStates[])() = {
        &CCTVCamera::FlagScriptScheduleManager, &CCTVCamera::RunScript, &CCTVCamera::FlagScriptExecutionManager,
        &CCTVCamera::Init, &CCTVCamera::Monitering, &CCTVCamera::Breaking, &CCTVCamera::BrokenState};
    DespatchStates(this, s, isTrigger, kStates, -3);
}

// ---- the position update ----------------------------------------------------------

void CCTVCamera::UpdatePosition() {
    ENTITYsentient::UpdatePosition();
    // 1.
    if (ViewCamera == -1) return;
    // 2.
    Vorn::IRenderable* r = model ? model->renderable : nullptr;
    if (!r) {
        DbgPrint("ERROR: CCTVCamera::UpdatePosition: Couldn't get MyModel or vornInstance.\n");
        return;
    }
    Vorn::IAnimatable* animatable = r->GetAnimatableInterface();
    if (!animatable) {
        DbgPrint("ERROR: CCTVCamera::UpdatePosition: Couldn't get IAnimatable interface.\n");
        return;
    }
    const int bone = animatable->FindNamedSubObjectID(cctv::kHeadBone);
    if (bone < 0) {
        DbgPrint("ERROR: CCTVCamera::UpdatePosition: Couldn't get bone.\n");
        return;
    }
    // 3. The head's rest frame: its bone's world matrix before any pose is
    // set (side, forward, up), without its translation.
    if (!HeadStates) {
        const MathLib::Matrix rest(matrix.row[0], matrix.row[2], matrix.row[1], MathLib::Vec4f{0, 0, 0, 1});
        // Built here on first need, not in Init, because it needs the view camera's id and looks
        // up the watched entities in the world.
        BuildHeadStates(rest);
    }
    // 4.
    cctv::CameraStateRecord record;
    // The states work on a copy. Pan and Tilt keep last update's values until step 7, which is
    // what lets step 5 detect movement.
    record.pan = Pan;
    record.tilt = Tilt;
    record.broken = IsBroken() ? 1 : 0;
    record.controlled = Controlled ? 1 : 0;
    record.fieldOfView = FieldOfView;
    HeadStates->Run(cctv::FrameStep(), &record);
    // 5.
    const bool changed = record.pan != Pan || record.tilt != Tilt;
    if (!changed && Moving) {
        if (MoveStopSound) Sound_PlayWithVolume(MoveStopSound, 1.0f, nullptr, 0);
        if (MoveLoopSound) Sound_Stop(MoveLoopSound);
        Moving = false;
    } else if (changed && !Moving) {
        if (MoveStartSound) Sound_PlayWithVolume(MoveStartSound, 1.0f, nullptr, 0);
        if (MoveLoopSound) Sound_PlayWithVolume(MoveLoopSound, 1.0f, nullptr, 0);
        Moving = true;
    }
    // 6.
    FieldOfView = std::clamp(record.fieldOfView, FieldOfViewMinimum, FieldOfViewMaximum);
    // A NaN passes through std::clamp, since its comparisons are false, and is the one value not
    // equal to itself. It is replaced by the minimum so that it cannot stay in FieldOfView and
    // return next update.
    if (!(FieldOfView == FieldOfView)) FieldOfView = FieldOfViewMinimum;
    if (auto* view = dynamic_cast<LockToParentBoneCamera*>(EntityFromWorld(ViewCamera))) view->SetFov(FieldOfView);
    // 7.
    Pan = record.pan;
    Tilt = record.tilt;
    // The bone's pose is relative to the model, and its axes differ from the world matrix in
    // HeadWorldMatrix: tilt is negated and pan has half a turn added. Both places must agree on
    // what Pan and Tilt mean, or the picture and the visible head would part.
    const MathLib::Matrix head(-Tilt, 0.0f, Pan + 3.14159265358979323846f, MathLib::Vec4f{0, 0, 0, 1});
    Vorn::IModelEditable* editable = r->GetModelEditableInterface();
    if (!editable) {
        DbgPrint("ERROR: CCTVCamera::UpdatePosition: Couldn't get IModelEditable interface.\n");
        return;
    }
    editable->SetMatrix(head, bone);
    editable->UpdateMatrices();
    // 8.
    if (ShowCones) DrawCones();
}

MathLib::Matrix cctv::HeadWorldMatrix(const Entity& camera, float pan, float tilt) {
    // The head's rest frame is the camera's own (side, up, forward); pan
    // turns it about the up axis toward the side, tilt raises the forward
    // axis toward up.
    const MathLib::Vec3f side = camera.matrix.row[0].Xyz(), up = camera.matrix.row[1].Xyz(),
                         forward = camera.matrix.row[2].Xyz();
    const float sp = std::sin(pan), cp = std::cos(pan), st = std::sin(tilt), ct = std::cos(tilt);
    // Angles are in radians. With both at 0 the result is the camera's own axes. A pan of 90
    // degrees makes the look direction side and right the negated forward; a tilt of 90 degrees
    // then points the look along up. The position is the camera's own, not the bone's.
    const MathLib::Vec3f panned = side * sp + forward * cp;
    const MathLib::Vec3f right = side * cp - forward * sp;
    const MathLib::Vec3f look = panned * ct + up * st;
    const MathLib::Vec3f lookUp = up * ct - panned * st;
    return MathLib::Matrix(MathLib::Vec4f{right.x, right.y, right.z, 0.0f},
                           MathLib::Vec4f{lookUp.x, lookUp.y, lookUp.z, 0.0f},
                           MathLib::Vec4f{look.x, look.y, look.z, 0.0f}, camera.matrix.row[3]);
}

void CCTVCamera::DrawCones() {
    if (!theWorld) return;
    const MathLib::Matrix head = cctv::HeadWorldMatrix(*this, Pan, Tilt);
    const MathLib::Vec3f from = head.row[3].Xyz();
    // Half the field of view, turned from degrees into radians. For 60 degrees, s is 250 and c
    // about 433.
    const float half = FieldOfView * 0.5f * 3.14159265358979323846f / 180.0f;
    const float s = std::sin(half) * 500.0f, c = std::cos(half) * 500.0f;
    for (int i = 0; i < 4; ++i) {
        // The two low bits of i choose the corner: 0 is (-,-), 1 is (+,-), 2 is (-,+) and 3 is
        // (+,+). The same half angle serves both directions, so the outline is square.
        const float sx = (i & 1) ? s : -s, sy = (i & 2) ? s : -s;
        const MathLib::Vec3f to = from + head.row[2].Xyz() * c + head.row[0].Xyz() * sx + head.row[1].Xyz() * sy;
        theWorld->DrawLine(from, to, 0xFFFF0000u);
    }
}

// Adds the optional states in a fixed order and the default one last without a condition, so Build
// has at least one state. Add and Build take no builder object, so another machine must not be
// assembled between these calls.
void CCTVCamera::BuildHeadStates(const MathLib::Matrix& rest) {
    if (Controllable)
        ICascadingStateMachineBuilder::Add(new cctv::State_Controllable(PanMinimum, PanMaximum, TiltMinimum, TiltMaximum));
    if (WatchedCount > 0) {
        auto* tracking = new cctv::State_Tracking;
        WorldEntities* w = EntityWorld();
        // Map indices are turned into world ids once, at build time. One that cannot be found
        // still takes its place in the list.
        for (int index : WatchedList) tracking->WatchedIds.push_back(w ? w->WORLDFindInstantiatedMember(index) : -1);
        // The rest frame carries no translation, so its inverse is a pure change of direction; the
        // camera's position travels separately in Origin.
        MathLib::Matrix inverse = rest;
        inverse.SelfInvert();
        tracking->InverseHeadRotation = inverse;
        tracking->Origin = matrix.row[3].Xyz();
        tracking->RayFilter = collisionId;
        tracking->SpottedEvent = SpottedEvent.script;
        tracking->TrackedPan = RestPan;
        tracking->TrackedTilt = RestTilt;
        tracking->PanMinimum = PanMinimum;
        tracking->PanMaximum = PanMaximum;
        tracking->TiltMinimum = TiltMinimum;
        tracking->TiltMaximum = TiltMaximum;
        tracking->ViewCameraId = ViewCamera;
        tracking->Owner = this;
        ICascadingStateMachineBuilder::Add(tracking);
    }
    if (Pans) ICascadingStateMachineBuilder::Add(new cctv::State_Panning(PanMinimum, PanMaximum, RestTilt));
    ICascadingStateMachineBuilder::Add(new cctv::State_Default(RestPan, RestTilt));
    HeadStates = ICascadingStateMachineBuilder::Build();
}

// ---- LockToParentBoneCamera ------------------------------------------------------------

const char* LockToParentBoneCamera::BoneName(int reference) {
    // Reference 0 is the one known bone. Other values, including the -1 given by FromMap, yield
    // nullptr, and UpdatePosition then leaves the matrix as WorldCamera set it.
    return reference == 0 ? cctv::kHeadBone : nullptr;
}

void LockToParentBoneCamera::FromSpawn(int parentId, SpawnData* block) {
    WorldCamera::FromSpawn(parentId, block);
    BoneReference = block ? block->ReadSpawnBlockINT() : -1;
}

void LockToParentBoneCamera::FromMap(PersistData* record, int mapIndex) {
    WorldCamera::FromMap(record, mapIndex);
    BoneReference = -1;
}

void LockToParentBoneCamera::UpdatePosition() {
    WorldCamera::UpdatePosition();
    if (!BoneName(BoneReference)) {
        DbgPrint("ERROR: LockToParentBoneCamera::UpdatePosition: Bone was null.\n");
        return;
    }
    Entity* parent = EntityFromWorld(parentId);
    if (!parent) {
        DbgPrint("ERROR: LockToParentBoneCamera::UpdatePosition: Couldn't find parent.\n");
        return;
    }
    // The head bone's world matrix: what the head sees is what the console
    // shows.
    if (auto* camera = dynamic_cast<CCTVCamera*>(parent))
        matrix = cctv::HeadWorldMatrix(*camera, camera->Pan, camera->Tilt);
    else
        matrix = parent->matrix;
}
