#include "game/player/Player.h"

#include "collision/Collision.h"
#include "game/flow/Game.h"
#include "core/DbgPrint.h"
#include "game/player/Camera.h"
#include "world/World.h"
#include "world/WorldEntities.h"

constinit EntityFactoryOf<ENTITYVEXAMainPlayer> MainplayerFactoryBase{"Mainplayer", "ENTITYVEXAMainPlayer", 0x1b7bf5c8,
                                                                      0};

ENTITYVEXAPlayer::~ENTITYVEXAPlayer() {
    LeaveSlot();
    DeleteHitBody();
}

void ENTITYVEXAPlayer::MakeHitBody() {
    if (hitBody) return;
    // Legs, chest and head: spheres of 45 at 40, 100 and 160 above the
    // feet, hit by every kind of ray; they push nothing.
    hitTree = Collision::STree{};
    for (int i = 0; i < 3; ++i) {
        Collision::STreeNode& n = hitTree.nodes[i];
        n.sphere.v = MathLib::Vec4f{0.0f, 40.0f + 60.0f * static_cast<float>(i), 0.0f, 45.0f};
        n.id = static_cast<std::uint16_t>(i + 1);
        n.iAm = 0xFFFF;
        n.lookFor = 0;
        n.bone = -1;
    }
    hitTree.enabled = 0x7;
    hitTree.lastIndex = 2;
    Collision::MCollisionMgr& mgr = Collision::WorldCollisionMgr();
    hitBody = mgr.New_MColObject();
    if (!hitBody) return;
    hitBody->stree = &hitTree;
    hitBody->iAm = 0x8;
    hitBody->collideWith = 0;
    hitBody->ownerId = collisionId;
    hitBody->userData = static_cast<Entity*>(this);
    hitBody->userKind = 1;
    mgr.SetObjDisposition(hitBody, Collision::MCollisionMgr::ACTIVE);
    PlaceHitBody();
}

void ENTITYVEXAPlayer::PlaceHitBody() {
    if (!hitBody) return;
    MathLib::Matrix inverse = matrix;
    hitBody->world = matrix;
    hitBody->inverse = inverse.SelfInvert();
    hitBody->SignalStateHasChanged();
}

void ENTITYVEXAPlayer::DeleteHitBody() {
    if (!hitBody) return;
    Collision::WorldCollisionMgr().Delete_MColObject(hitBody);
    hitBody = nullptr;
}

void ENTITYVEXAPlayer::FromMap(PersistData* record, int index) {
    ENTITYsentient::FromMap(record, index);
}

void ENTITYVEXAMainPlayer::FromMap(PersistData* record, int index) {
    ENTITYVEXAPlayer::FromMap(record, index);
    if (!theWorld) return;
    if (WorldSceneView* view = theWorld->WORLDGiveMeASceneView(id)) view->playerIndex = 0;
}

void ENTITYVEXAPlayer::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    SetGravity(false);
    if (playerSlot == -1) playerSlot = Game::RegisterPlayer(id);
    if (WorldEntities* w = EntityWorld()) w->WORLDAddToWorldGroup(id, "PLAYER");
    MakeHitBody();
}

void ENTITYVEXAPlayer::LeaveSlot() {
    if (playerSlot != -1) Game::UnregisterPlayer(id);
    playerSlot = -1;
}

void ENTITYVEXAPlayer::RemoveMeFromWorld(bool fromOwnThread) {
    LeaveSlot();
    DeleteHitBody();
    if (WorldEntities* w = EntityWorld()) w->WORLDRemoveFromWorldGroup(id, "PLAYER");
    ENTITYsentient::RemoveMeFromWorld(fromOwnThread);
}

MathLib::Vec3f ENTITYVEXAPlayer::GetHeadPos() const {
    MathLib::Vec3f p = matrix.row[3].Xyz();
    p.y += 165.0f;
    return p;
}

MathLib::Vec3f ENTITYVEXAPlayer::GetHeadDirection() const {
    return matrix.row[2].Xyz();
}

int ENTITYVEXAPlayer::Init() {
    SpawnCamera();
    return 1;
}

void ENTITYVEXAPlayer::SpawnCamera() {
    WorldEntities* w = EntityWorld();
    if (!w || cameraId != -1) return;
    const int made = w->WORLDSpawnEntityAfterParent(CameraFactoryBase.GetEntityID(), id, nullptr);
    auto* camera = dynamic_cast<Camera*>(made != -1 ? w->GetEntityFromWorld(made) : nullptr);
    if (!camera) {
        DbgPrint("WARNING: player %d: no camera could be made; its view is not drawn\n", id);
        return;
    }
    cameraId = made;
    camera->FollowPlayer(id);
}

int ENTITYVEXAPlayer::Stand() {
    for (;;) {
        PlaceHitBody();
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
}

void ENTITYVEXAPlayer::Despatch(int state, bool isTrigger) {
    static int (ENTITYVEXAPlayer::*const kStates[])() = {
        &ENTITYVEXAPlayer::FlagScriptScheduleManager, &ENTITYVEXAPlayer::RunScript,
        &ENTITYVEXAPlayer::FlagScriptExecutionManager, &ENTITYVEXAPlayer::Init, &ENTITYVEXAPlayer::Stand};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
