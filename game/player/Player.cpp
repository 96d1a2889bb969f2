#include "game/player/Player.h"

#include <cmath>

#include "Components/EntityLibs/MessagePacket.h"
#include "GameEntities/HEADERS/Projectile.h"
#include "collision/Collision.h"
#include "core/DbgPrint.h"
#include "core/Input.h"
#include "game/ai/AIMath.h"
#include "game/ai/AINPC.h"
#include "game/ai/AITrace.h"
#include "game/flow/Game.h"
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

int ENTITYVEXAPlayer::NPCInFront() const {
    WorldEntities* w = EntityWorld();
    if (!w) return -1;
    std::vector<Entity*> all;
    w->GetActiveEntitiesFromWorld(all);
    const MathLib::Vec3f me = matrix.row[3].Xyz();
    const MathLib::Vec3f f = FlattenAndNormalise(matrix.row[2].Xyz());
    int best = -1;
    float bestDistance = 2000.0f;
    for (Entity* e : all) {
        if (!dynamic_cast<ENTITYVEXAAINPC*>(e) || (e->flagsA & ENTITY_REMOVED)) continue;
        const MathLib::Vec3f d = e->matrix.row[3].Xyz() - me;
        const float len = d.Magnitude();
        if (!(len < bestDistance) || DotProduct(FlattenAndNormalise(d), f) < std::cos(0.5235988f)) continue;
        best = e->id;
        bestDistance = len;
    }
    return best;
}

void ENTITYVEXAPlayer::FireAtFront() {
    WorldEntities* w = EntityWorld();
    if (!w) return;
    const MathLib::Vec3f me = matrix.row[3].Xyz();
    w->WORLDRegisterWorldEvent(id, 0x10200, me, id, nullptr); // EVT_ASSAULT_FIRE
    const int target = NPCInFront();
    aimTargetId = target;
    MathLib::Vec3f from = GetHeadPos();
    from.y -= 40.0f;
    MathLib::Vec3f to = from + FlattenAndNormalise(matrix.row[2].Xyz()) * 2000.0f;
    if (Entity* t = EntityFromWorld(target)) {
        to = t->matrix.row[3].Xyz();
        to.y += 120.0f;
    }
    const int bullet = SpawnBullet(this, from, to - from, 0, 0, 4);
    AITrace("player %d fires at %d (bullet %d)", id, target, bullet);
}

void ENTITYVEXAPlayer::ShoutComply() {
    WorldEntities* w = EntityWorld();
    if (!w) return;
    const int target = NPCInFront();
    packet* supplement = nullptr;
    if (!MESSAGEPACKET::OpenMessageData(&supplement, 3)) return;
    MESSAGEPACKET::AddMessagePacketBlockINT(id);
    MESSAGEPACKET::AddMessagePacketBlockINT(target);
    MESSAGEPACKET::AddMessagePacketBlockINT(0);
    w->WORLDRegisterWorldEvent(id, 0x280200, matrix.row[3].Xyz(), id, supplement); // EVT_COMPLY_ORDER
    MESSAGEPACKET::CloseMessageData(supplement);
    AITrace("player %d shouts comply at %d", id, target);
}

void ENTITYVEXAPlayer::PadActions() {
    if (!theWorld || playerSlot < 0) return;
    const Input* input = theWorld->GetInput(playerSlot);
    if (!input) return;
    const ButtonState& fire = input->buttons[Input::BTN_RIGHT_TRIGGER]; // R1
    const ButtonState& shout = input->buttons[Input::BTN_X];            // square
    const float now = theWorld->gameTime;
    if ((fire.flags & 1) && ((fire.flags & 2) || now - lastShotTime >= 0.3f)) {
        lastShotTime = now;
        FireAtFront();
    }
    if (shout.flags & 2) ShoutComply();
}

int ENTITYVEXAPlayer::Stand() {
    for (;;) {
        PlaceHitBody();
        PadActions();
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
