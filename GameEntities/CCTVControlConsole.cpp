/*
 * Lets an operator look through a list of cameras on a console. Init links the cameras to a
 * junction box, Unpatched waits for the patching to finish, and PatchedLoop then runs for good.
 * OperateMethod takes the operator's scene view; while the console holds it, PatchedLoop moves it
 * from camera to camera and gives it back on request. Owner, CurrentCamera and the scene view flag
 * on both entities have to change together with the view, as the later steps rely on them to know
 * who gets it back.
 */
#include "GameEntities/HEADERS/CCTVControlConsole.h"

#include "Components/EntityLibs/SpawnData.h"
#include "GameEntities/HEADERS/CCTVCamera.h"
#include "GameEntities/HEADERS/CctvJunctionBox.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "core/DbgPrint.h"
#include "hud/CctvHud.h"
#include "world/PersistData.h"
#include "world/SceneView.h"
#include "world/World.h"

constinit EntityFactoryOf<CCTVControlConsole> CCTVControlConsoleFactoryBase{
    "CCTVControlConsole", "ENTITYVEXAOperatable", static_cast<int>(0x822b4634), 1};

// The order matters: Init loads entry 0 as the refusal sound, 1 as the success sound and 2 and 3
// as the two beeps.
const char* const CCTVControlConsole::kSoundNames[4] = {
    "Sfx\\Strat-specific\\CctvControlConsole\\cctv-nowork01.wav",
    "Sfx\\Strat-specific\\CctvControlConsole\\cctv-success01.wav",
    "Sfx\\Strat-specific\\CctvControlConsole\\cctv-beep01.wav",
    "Sfx\\Strat-specific\\CctvControlConsole\\cctv-beep02.wav"};

namespace {
// The console's passive collision registry bits.
constexpr int kCctvConsolePassiveBits = 6;
// The control PatchedLoop reads to hand the view back.
constexpr int kCctvLeaveControl = 8;
} // namespace

CCTVControlConsole::CCTVControlConsole() = default;

// The console owns the overlay. RemoveMeFromWorld may have deleted it already and left a null
// pointer, which delete accepts.
CCTVControlConsole::~CCTVControlConsole() {
    delete Overlay;
    Overlay = nullptr;
}

void CCTVControlConsole::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXAOperatable::FromSpawn(parentId, block);
    if (!block) return;
    // A spawn block carries the five values and no lists.
    NeedsPatching = block->ReadSpawnBlockBOOL();
    // The two counts are read and dropped, because the events behind them would otherwise be read
    // from the wrong place.
    block->ReadSpawnBlockINT();
    block->ReadSpawnBlockINT();
    CameraCount = JunctionBoxCount = 0;
    PatchEvent = block->ReadSpawnBlockEFFECT();
    ViewingEvent = block->ReadSpawnBlockEFFECT();
}

void CCTVControlConsole::FromMap(PersistData* record, int mapIndex) {
    ENTITYVEXAOperatable::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    record->ReadBoolData(&NeedsPatching);
    record->ReadIntData(&CameraCount);
    record->ReadIntData(&JunctionBoxCount);
    if (!record->ReadEffectData(&PatchEvent)) PatchEvent = effect{0, -1};
    if (!record->ReadEffectData(&ViewingEvent)) ViewingEvent = effect{0, -1};
    // A negative count is let through here so that the list reader can warn about it; a negative
    // junction box count is passed over in silence. The cameras' list is read before the boxes'
    // list.
    if (CameraCount != 0)
        CameraList = cctv::ReadIndexList(record, CameraCount, "CCTVControlConsole", "cameras", mapIndex);
    if (JunctionBoxCount >= 1)
        JunctionBoxList = cctv::ReadIndexList(record, JunctionBoxCount, "CCTVControlConsole", "junction boxes", mapIndex);
    // Both counts end up equal to the lists' sizes, which PatchedLoop relies on when it wraps
    // round by CameraCount.
    CameraCount = static_cast<int>(CameraList.size());
    JunctionBoxCount = static_cast<int>(JunctionBoxList.size());
}

void CCTVControlConsole::InitialiseEntityMembers() {
    ENTITYVEXAOperatable::InitialiseEntityMembers();
    CurrentCamera = 0;
    Owner = -1;
    NextSwitchTime = 0.0f;
    Patched = false;
    delete Overlay;
    Overlay = new CctvHud;
}

void CCTVControlConsole::RemoveMeFromWorld(bool fromOwnThread) {
    // A view still held goes straight back to its owner (whose camera is
    // under the one shown), or away when the owner has gone too: nothing
    // could take it back from a console that is leaving.
    if (WorldSceneView* view = GetMyWorldSceneView()) {
        // Has to run while CameraList is still filled, since CameraAt finds the camera to release
        // through it.
        LoseFocus();
        WorldEntities* w = EntityWorld();
        Entity* owner = w && Owner != -1 ? w->GetEntityFromWorld(Owner) : nullptr;
        if (owner) {
            view->owner = owner;
            view->hud = nullptr; // the owner's HUD puts itself back on its next run
            // The flag follows the view: set on the entity that now holds it, cleared on this one.
            // The view's hud was detached above because the overlay is deleted further down.
            owner->flagsB |= ENTITYB_HAS_SCENE_VIEW;
            flagsB &= ~ENTITYB_HAS_SCENE_VIEW;
        } else if (theWorld) {
            theWorld->WORLDUnRegisterMySceneView(id);
        }
        Owner = -1;
    }
    CameraList.clear();
    JunctionBoxList.clear();
    delete Overlay;
    Overlay = nullptr;
    ENTITYVEXAOperatable::RemoveMeFromWorld(fromOwnThread);
}

void CCTVControlConsole::Run() {
    ENTITYVEXAOperatable::Run();
}

void CCTVControlConsole::ProcessMyMessages() {
    ENTITYVEXAOperatable::ProcessMyMessages();
    const int asked = devices::AnswerOperateInfo(*this, MathLib::Vec3f{0.0f, 3.0f, 0.0f});
    // The patch event starts once per request answered, so two in one pass start it twice.
    for (int i = 0; i < asked; ++i) {
        ++patchEvents;
        MissionTrace("console %d: patch event", id);
        devices::StartEvent(*this, PatchEvent);
    }
}

void CCTVControlConsole::SemaphoreSelectionData(int requesterId) {
    if (Patched)
        devices::SendSelectNone(*this, requesterId);
    else
        devices::SendSelectOperatable(*this, requesterId, 0, 0, IsOperable() ? 1 : 0, 0, 0);
}

// Says which roles may use the console. Not operable gives 0 for sniper, tech and leader; operable
// but unpatched gives 0, 1, 0; operable and patched gives 1, 1, 1.
void CCTVControlConsole::EnquireMethod(int requesterId) {
    const int sniper = !IsOperable() ? 0 : Patched ? 1 : 0;
    const int tech = !IsOperable() ? 0 : 1;
    const int leader = sniper;
    devices::SendEnquire(*this, requesterId, 0, sniper, tech, leader, -1.0f, -1);
}

// Takes over the operator's view, or leaves everything as it was if a condition fails. The first
// test also turns away a console without cameras, which keeps the modulo in PatchedLoop from
// dividing by zero.
void CCTVControlConsole::OperateMethod(int operatorId) {
    // 1.
    if (GetMyWorldSceneView() || CameraCount < 1) return;
    // 2.
    if (Owner != -1) DbgPrint("ERROR: CCTVControlConsole::OperateMethod: Already had owner?!\n");
    // 3.
    WorldEntities* w = EntityWorld();
    Entity* op = w && operatorId != -1 ? w->GetEntityFromWorld(operatorId) : nullptr;
    if (!op) {
        DbgPrint("WARNING: CCTVControlConsole::OperateMethod: Could not find entity Operator.\n");
        return;
    }
    WorldSceneView* view = op->GetMyWorldSceneView();
    if (!view) {
        DbgPrint("WARNING: CCTVControlConsole::OperateMethod: Operator did not have the a scene view to steal.\n");
        return;
    }
    // 4.
    if (!Patched) {
        MissionTrace("console %d: used by %d, not patched", id, operatorId);
        if (NoWorkSound) Sound_PlayWithVolume(NoWorkSound, 1.0f, nullptr, 0);
        return;
    }
    // 5.
    Owner = operatorId;
    // The view now belongs to the console and shows its overlay. The flag has to move from
    // operator to console in the same step, so that just one of them claims the view.
    view->owner = this;
    view->hud = Overlay;
    op->flagsB &= ~ENTITYB_HAS_SCENE_VIEW;
    flagsB |= ENTITYB_HAS_SCENE_VIEW;
    MissionTrace("console %d: owner %d, the view taken", id, Owner);
    devices::StartEvent(*this, ViewingEvent);
    // With -1 the next pass of PatchedLoop advances to camera 0, and a switch time of 0 lets it do
    // so at once. It also makes LoseFocus do nothing, as no camera is in focus yet.
    CurrentCamera = -1;
    NextSwitchTime = 0.0f;
}

// The list holds map indices, so the live entity is looked up on each call. An index out of range
// or an entity that is not a CCTVCamera gives nullptr, and callers must test for it.
CCTVCamera* CCTVControlConsole::CameraAt(int i) const {
    if (i < 0 || i >= static_cast<int>(CameraList.size())) return nullptr;
    WorldEntities* w = EntityWorld();
    const int worldId = w ? w->WORLDFindInstantiatedMember(CameraList[static_cast<size_t>(i)]) : -1;
    return dynamic_cast<CCTVCamera*>(Util::GuardedDereference(worldId, "CCTVCamera"));
}

// Ties the listed cameras to the first junction box; further boxes in the list are not used. If
// that box is not found, the cameras are given none and it cannot blind them. This must come after
// a camera's InitialiseEntityMembers, which resets its link.
void CCTVControlConsole::LinkCameras() {
    if (JunctionBoxCount < 1 || JunctionBoxList.empty()) return;
    WorldEntities* w = EntityWorld();
    const int boxId = w ? w->WORLDFindInstantiatedMember(JunctionBoxList.front()) : -1;
    auto* box = dynamic_cast<CctvJunctionBox*>(Util::GuardedDereference(boxId, "CctvJunctionBox"));
    for (int i = 0; i < static_cast<int>(CameraList.size()); ++i)
        if (CCTVCamera* camera = CameraAt(i)) {
            camera->SetJunctionBox(box);
            MissionTrace("console %d: camera %d linked to box %d", id, camera->id, box ? box->id : -1);
        }
}

// Releases the camera on show but leaves CurrentCamera alone, so PatchedLoop can count on from it.
void CCTVControlConsole::LoseFocus() {
    if (CurrentCamera == -1) return;
    if (CCTVCamera* camera = CameraAt(CurrentCamera)) camera->DeleteCameraFocus();
}

int CCTVControlConsole::Init() {
    state = 0;
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetCollisionPassive(kCctvConsolePassiveBits);
    SetGravity(false);
    NoWorkSound = Sound_Load(kSoundNames[0]);
    SuccessSound = Sound_Load(kSoundNames[1]);
    Beep1 = Sound_Load(kSoundNames[2]);
    Beep2 = Sound_Load(kSoundNames[3]);
    Sound_SetRange(100.0f, 2000.0f);
    LinkCameras();
    state = 1;
    return 1;
}

int CCTVControlConsole::Unpatched() {
    // Without a need for patching the message is not looked for, and the console passes straight
    // on to the patched state on its first run here, success sound included.
    if (NeedsPatching && !LookForMessage(MSG_OPERATE_COMPLETE)) return 1;
    if (SuccessSound) Sound_PlayWithVolume(SuccessSound, 1.0f, nullptr, 0);
    Patched = true;
    devices::ShowLook(*this, devices::Look::Last, kCctvConsolePassiveBits, true);
    MissionTrace("console %d: patched", id);
    state = 2;
    return 2;
}

int CCTVControlConsole::PatchedLoop() {
    WorldEntities* w = EntityWorld();
    // 1.
    if (Overlay) Overlay->Run(cctv::FrameStep(), nullptr);
    const bool owning = GetMyWorldSceneView() != nullptr;
    // An owner that has gone cannot take the view back: the console lets
    // the view go so that it does not hold the picture for the level's rest.
    if (owning && (Owner == -1 || !w || !w->GetEntityFromWorld(Owner))) {
        LoseFocus();
        MissionTrace("console %d: owner %d gone, the view dropped", id, Owner);
        Owner = -1;
        CurrentCamera = -1;
        if (theWorld) theWorld->WORLDUnRegisterMySceneView(id);
        return 2;
    }
    // 2.
    if (owning && theWorld && theWorld->WORLDControlRead(0, kCctvLeaveControl, CONTROLMODE_PRESSED) > 0.0f) {
        LoseFocus();
        // Owner is the receiver, so it is cleared after sending. The view must have left the
        // console before the next pass: one that still finds it here with Owner at -1 treats the
        // owner as gone and drops the view.
        if (w) w->WORLDSendMessage(id, MAKE_CAMERA_FOCUS, Owner, matrix.row[3].Xyz(), id, nullptr);
        MissionTrace("console %d: the view given back to %d", id, Owner);
        Owner = -1;
        return 2;
    }
    // 3.
    if (!owning) return 2;
    // 4.
    if (CameraCount == 1 && CurrentCamera != -1) return 2;
    // 5.
    const float now = devices::RunningTime();
    if (now < NextSwitchTime) return 2;
    // 6.
    const int which = theWorld ? theWorld->WORLDRandRangeInt(0, 2) : 0;
    if (KAV::ISndResource* beep = which == 0 ? Beep1 : Beep2) Sound_PlayWithVolume(beep, 1.0f, nullptr, 0);
    ++beeps;
    // 7.
    LoseFocus();
    // 8.
    CurrentCamera = (CurrentCamera + 1) % CameraCount;
    CCTVCamera* camera = CameraAt(CurrentCamera);
    if (Overlay) {
        Overlay->SetCamera(camera ? camera->id : -1);
        Overlay->SetNumber(CurrentCamera);
    }
    // 9.
    if (camera) {
        camera->MakeCameraFocus(id);
        NextSwitchTime = now + camera->GetDesiredTime();
    }
    MissionTrace("console %d: shows camera %d (%d)%s", id, camera ? camera->id : -1, CurrentCamera,
                 camera && camera->IsBroken() ? ", static" : "");
    return 2;
}

void CCTVControlConsole::Despatch(int s, bool isTrigger) {
    // The first entry stands for state -3, which puts Init at 0, Unpatched at 1 and PatchedLoop at
    // 2, matching the numbers they return.
    static int (CCTVControlConsole::*const kStates[])() = {
        &CCTVControlConsole::FlagScriptScheduleManager, &CCTVControlConsole::RunScript,
        &CCTVControlConsole::FlagScriptExecutionManager, &CCTVControlConsole::Init, &CCTVControlConsole::Unpatched,
        &CCTVControlConsole::PatchedLoop};
    DespatchStates(this, s, isTrigger, kStates, -3);
}
