/*
 * Puts a breakable pane into the world's glass manager and turns messages or nearby explosions
 * into a break. Init builds the glass object from the pane's extents, loads sounds by area and
 * starts a per-frame trigger on state 2. MainLoop posts the shattering motion to the glass, while
 * CheckForBreakage separately watches the glass state, so a break from another cause is noticed
 * too. FinishBreakage then ends the watch. Both paths go through Glass, which this class owns and
 * must take out of the manager before deleting.
 */
#include "GameEntities/HEADERS/GlassPane.h"

#include <cmath>

#include "Components/EntityLibs/MessagePacket.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "Components/EntityLibs/Operatable.h"
#include "GameEntities/HEADERS/Explosion.h"
#include "GameEntities/HEADERS/PropsTrace.h"
#include "Vorn/Renderable.h"
#include "core/DbgPrint.h"
#include "world/GlassManager.h"
#include "world/World.h"

constinit EntityFactoryOf<GlassPane> GlassPaneFactoryBase{"GlassPane", "ENTITYsentient", 0x64cd6b50, 1};

namespace {
using MathLib::Vec3f;

const char* const kPaneSmash[3] = {"Sfx\\Strat-specific\\GlassPane\\window-smash01.wav",
                               "Sfx\\Strat-specific\\GlassPane\\window-smash02.wav",
                               "Sfx\\Strat-specific\\GlassPane\\window-smash03.wav"};
const char* const kPaneDebris[3] = {"Sfx\\Strat-specific\\GlassPane\\glass-debris01.wav",
                                "Sfx\\Strat-specific\\GlassPane\\glass-debris02.wav",
                                "Sfx\\Strat-specific\\GlassPane\\glass-debris03.wav"};
} // namespace

GlassPane::GlassPane() = default;

GlassPane::~GlassPane() {
    // Normally gone with RemoveMeFromWorld; a pane destroyed without it
    // still leaves the manager with no pointer to it.
    if (Glass) {
        if (theWorld && theWorld->GetGlassManager()) theWorld->GetGlassManager()->Remove(Glass);
        delete Glass;
        Glass = nullptr;
    }
}

bool GlassPane::ENTITYLoadModel(const char* model, const char*) {
    // The name passed in is kept as the shader for CreateGlass; the model loaded is the fixed
    // ".glass_pane" whatever the name, and a null name becomes an empty string.
    PaneShader = model ? model : "";
    return ENTITYsentient::ENTITYLoadModel(".glass_pane", nullptr);
}

void GlassPane::RemoveMeFromWorld(bool fromOwnBehaviour) {
    if (Glass) {
        if (theWorld && theWorld->GetGlassManager()) theWorld->GetGlassManager()->Remove(Glass);
        delete Glass;
        // Clearing the pointer keeps the destructor from removing and deleting the same glass
        // again.
        Glass = nullptr;
    }
    ENTITYsentient::RemoveMeFromWorld(fromOwnBehaviour);
}

void GlassPane::FireLink() {
    ++LinksFired;
    // A script of -1 means no link, though LinksFired still counts the call.
    if (Link.script != -1) ScriptStart(Link.script, true);
}

int GlassPane::Init() {
    SetGravity(false);
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultShader, nullptr);
    Vorn::IGlass* renderGlass = nullptr;
    // None of these failures stops Init: Glass stays null, and MainLoop and CheckForBreakage then
    // return without acting.
    if (!model)
        DbgPrint("WARNING: GlassPane::Init: Failed to get model.\n");
    else if (!model->renderable)
        DbgPrint("WARNING: GlassPane::Init: Failed to get renderable.\n");
    else if (!(renderGlass = model->renderable->GetGlassInterface()))
        DbgPrint("WARNING: GlassPane::Init: Failed to get glass interface.\n");
    IGlassManager* manager = theWorld ? theWorld->GetGlassManager() : nullptr;
    if (renderGlass && manager) {
        // The extents are distances from the pane's origin, so Left and Down are negated. With
        // Left 50, Right 50, Up 100 and Down 0, the corners run (-50, 0), (-50, 100), (50, 100),
        // (50, 0).
        const MathLib::Vec2f c0{-Left, -Down}, c1{-Left, Up}, c2{Right, Up}, c3{Right, -Down};
        Glass = IGlassManager::CreateGlass(renderGlass, *GetMatrix(), c0, c1, c2, c3, PaneShader.c_str(), kShardShader,
                                           ShardFloor);
        if (Glass) manager->Add(Glass);
    }
    // The sounds follow the size, with or without a glass object.
    const int n = SoundNumberForArea(Area());
    SmashSound = Sound_Load(kPaneSmash[n - 1]);
    DebrisSound = Sound_Load(kPaneDebris[n - 1]);
    GlassBrokeRegistered = 0;
    Sound_SetRange(2000.0f, 10000.0f);
    AddGlobalTrigger(2, TRIGGER_FRAMES, 0, 1.0f);
    PropsTrace("pane %d: %.0f x %.0f, sounds 0%d%s", id, Left + Right, Up + Down, n, Glass ? "" : ", no glass");
    return 1;
}

int GlassPane::MainLoop() {
    if (!Glass || Glass->GetState() == 2) return 1;
    const char* by = nullptr;
    if (LookForMessage(MSG_ACTIVATE)) {
        by = "message";
        flagsA |= ENTITY_SIGNALLING;
    } else if (LookForMessage(MSG_TRIGGER)) {
        by = "trigger";
        flagsA |= ENTITY_SIGNALLING;
    } else if (theWorld && theWorld->WORLDLookForMessage(id, EVT_EXPLOSION, nullptr)) {
        Vec3f at{0, 0, 0};
        theWorld->WORLDReadMessageVector(at);
        // Squared lengths are compared, which gives the same answer as the distance without a
        // square root.
        const Vec3f d = at - matrix.row[3].Xyz();
        if (d.x * d.x + d.y * d.y + d.z * d.z < kExplosionRange * kExplosionRange) by = "explosion";
    }
    if (!by) return 1;
    // Two points one unit either side of the origin on the local z axis give the event a path
    // straight through the pane, however it is turned.
    const Vec3f front = matrix.TransformPoint(Vec3f{0, 0, 1});
    const Vec3f back = matrix.TransformPoint(Vec3f{0, 0, -1});
    Glass->PostEvent(PointMotionEvent{front, back, 1.0f, 1.0f});
    PropsTrace("pane %d: shattered by %s", id, by);
    FireLink();
    return 1;
}

int GlassPane::CheckForBreakage() {
    // This must come before the break test: while the debris runs, GlassBrokeRegistered is still
    // 0, so the code below would play the smash and fire the link again each frame.
    if (debrisRunning) {
        debrisElapsed += WorldFrameStep();
        // With debrisLength 0.03 and steps of 0.02, the first frame reaches 0.02 and plays; the
        // second reaches 0.04 and finishes.
        if (debrisElapsed < debrisLength) {
            if (DebrisSound) Sound_Play(DebrisSound, nullptr);
            ++DebrisPlays;
            return 2;
        }
        debrisRunning = false;
        FinishBreakage();
        return 2;
    }
    if (!Glass || Glass->GetState() == 0) return 2;
    if (GlassBrokeRegistered) return 2;
    if (SmashSound) Sound_Play(SmashSound, nullptr);
    PropsTrace("pane %d: broken", id);
    FireLink();
    const float d = (ShardFloor - matrix.row[3].y) * 0.0001f;
    if (d > 0.0f) {
        if (DebrisSound) Sound_Play(DebrisSound, nullptr);
        ++DebrisPlays;
        // The debris sound goes on, one play a frame, while the frames'
        // steps since the break stay under d.
        debrisRunning = true;
        debrisLength = d;
        debrisElapsed = 0.0f;
        return 2;
    }
    FinishBreakage();
    return 2;
}

void GlassPane::FinishBreakage() {
    DeleteTrigger(2, TRIGGER_FRAMES, 1.0f, 1);
    if (GlassBrokeRegistered) return;
    GlassBrokeRegistered = 1;
    // Only a pane whose local z axis has a vertical part above 0.5, up or down, posts the event;
    // an upright pane has 0 there and posts nothing.
    if (!(std::fabs(matrix.row[2].y) > 0.5f) || !theWorld) return;
    const Vec3f at = matrix.row[3].Xyz();
    packet* supplement = nullptr;
    // This is the mean of the four extents, not of width and height: a 100 by 200 pane gives 300 /
    // 4 = 75.
    const float mean = (Left + Right + Up + Down) / 4.0f;
    if (theWorld->HasMessageBoard() && MESSAGEPACKET::OpenMessageData(&supplement, 1)) {
        MESSAGEPACKET::AddMessagePacketBlockFLOAT(mean);
        theWorld->WORLDRegisterWorldEvent(id, EVT_GLASS_BROKE, at, id, supplement);
        MESSAGEPACKET::CloseMessageData(supplement);
    } else {
        theWorld->WORLDRegisterWorldEvent(id, EVT_GLASS_BROKE, at, id, nullptr);
    }
    ++BrokeEvents;
    PropsTrace("pane %d: glass broke posted (%.0f)", id, mean);
}

void GlassPane::Despatch(int state, bool isTrigger) {
    // The table starts at state -3, so Init is state 0, MainLoop 1 and CheckForBreakage 2, the
    // number the trigger uses. Reordering entries changes those numbers.
    static int (GlassPane::*const kStates[])() = {&GlassPane::FlagScriptScheduleManager, &GlassPane::RunScript,
                                                  &GlassPane::FlagScriptExecutionManager, &GlassPane::Init,
                                                  &GlassPane::MainLoop, &GlassPane::CheckForBreakage};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
