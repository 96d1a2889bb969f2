/*
 * Helpers for device entities pick a sub-model, answer selection and enquiry messages, collect
 * messages, sleep for a time and spawn explosions. They keep no state of their own; results go
 * into the caller's arguments or the return value. Packets and spawn blocks are filled by
 * position, so the order here has to match the reader's. The waiting helpers sleep inside the
 * calling strat and hand back a forced state number when one arrives, which the caller must pass
 * on.
 */
#include "GameEntities/HEADERS/DeviceSupport.h"

#include <algorithm>

#include "Components/EntityLibs/ModelInstance.h"
#include "GameEntities/HEADERS/GenericDoor.h"
#include "GameEntities/HEADERS/RefineryCourtyard.h"
#include "world/World.h"

namespace devices {

float RunningTime() {
    return theWorld ? theWorld->gameTime : 0.0f;
}

void StartEvent(ENTITYsentient& e, const effect& link) {
    // A script index of -1 marks a link with no event, so nothing starts.
    if (link.script != -1) e.ScriptStart(link.script, true);
}

void ShowLook(ENTITYcollisionable& e, Look look, int bits, bool passive) {
    const int count = e.model ? e.model->GetNumSubModels() : 0;
    // A model without sub-models keeps its one look.
    if (count <= 0) return;
    int which = 0;
    switch (look) {
    case Look::First:
        which = 0;
        break;
    case Look::Operating:
        // This look needs exactly three sub-models. With any other count the early return also
        // leaves the collision setting as it was.
        if (count != 3) return;
        which = 1;
        break;
    case Look::Last:
        which = count - 1;
        break;
    case Look::Second:
        // Clamped to the last sub-model: with one sub-model Second gives min(1, 0) = 0, and with
        // two Third gives min(2, 1) = 1.
        which = std::min(1, count - 1);
        break;
    case Look::Third:
        which = std::min(2, count - 1);
        break;
    }
    e.model->SetSubModel(which);
    if (passive)
        e.SetCollisionPassive(bits);
    else
        e.SetCollision(bits);
}

void SendSelectOperatable(Entity& e, int to, int type, int sniper, int tech, int leader, int action) {
    WorldEntities* w = EntityWorld();
    packet* supplement = nullptr;
    if (!w || !e.OpenMessageData(&supplement, 5)) return;
    for (int v : {type, sniper, tech, leader, action}) e.AddMessagePacketBlockINT(v);
    w->WORLDSendMessage(e.id, MSG_SELECT_REPLY_OPERATABLE, to, e.matrix.row[3].Xyz(), e.id, supplement);
    e.CloseMessageData(supplement);
}

void SendSelectNone(Entity& e, int to) {
    if (WorldEntities* w = EntityWorld())
        w->WORLDSendMessage(e.id, MSG_SELECT_REPLY_NONE, to, e.matrix.row[3].Xyz(), e.id, nullptr);
}

void SendEnquire(Entity& e, int to, int type, int sniper, int tech, int leader, float time, int action) {
    WorldEntities* w = EntityWorld();
    packet* supplement = nullptr;
    if (!w || !e.OpenMessageData(&supplement, 5)) return;
    // Here type is not in the packet: it travels in the argument where the select replies pass
    // e.id, and time takes the freed fifth field.
    e.AddMessagePacketBlockINT(sniper);
    e.AddMessagePacketBlockINT(tech);
    e.AddMessagePacketBlockINT(leader);
    e.AddMessagePacketBlockFLOAT(time);
    e.AddMessagePacketBlockINT(action);
    w->WORLDSendMessage(e.id, MSG_ENQUIRE_REPLY, to, e.matrix.row[3].Xyz(), type, supplement);
    e.CloseMessageData(supplement);
}

int AnswerOperateInfo(Entity& e, MathLib::Vec3f reply) {
    int n = 0;
    // Each queued request gets its own reply, so several askers in one frame are all served.
    // Without a world the requests are still taken and counted but go unanswered.
    while (e.LookForMessage(MSG_OPERATE_INFO_REQUEST)) {
        int requester = -1;
        e.ReadMessageID(requester);
        if (WorldEntities* w = EntityWorld()) w->WORLDSendMessage(e.id, MSG_OPERATE_INFO_REPLY, requester, reply, -1, nullptr);
        ++n;
    }
    return n;
}

bool Take(Entity& e, int code, Pending& p) {
    bool any = false;
    while (e.LookForMessage(code)) {
        any = true;
        p.seen = true;
        // Both fields are reset for each message, so a later one cannot inherit the former's. The
        // last message wins, and p is untouched when none came, so the caller has to clear seen
        // itself.
        p.sender = -1;
        p.vector = MathLib::Vec3f{999999.0f, 999999.0f, 999999.0f};
        e.ReadMessageID(p.sender);
        e.ReadMessageVector(p.vector);
    }
    return any;
}

bool Wait(BEHAVIOURMODEL& b, float seconds, int& forced) {
    // The frames after this one count: a wait of 0.15 s is 9 frames at 60 a
    // second. A world whose clock stands does not wait at all.
    if (!(WorldFrameStep() > 0.0f)) return true;
    float counter = 0.0f;
    while (counter < seconds) {
        const int f = b.SleepInState();
        if (f >= 0) {
            forced = f;
            return false;
        }
        counter += WorldFrameStep();
    }
    return true;
}

int SpawnExplosion(Entity& e, int type, float scale, int harmless, float radius, int instigator, bool blowsDoors,
                   bool absolute, MathLib::Vec3f at) {
    const int cls = theWorld ? theWorld->ClassIDFromName("Explosion") : 0;
    const SpawnFlagTypes placement = absolute ? SPAWN_WORLD : SPAWN_PARENT_MATRIX;
    int child = -1;
    // A block that cannot be set up skips this explosion.
    if (Entity::SetUpSpawnBlock(cls, placement, 24)) {
        // Only absolute placement writes the two leading vectors. The 24 bytes asked for cover
        // just the six four-byte fields after them, in the order Explosion::FromSpawn reads them.
        if (absolute) {
            Entity::EntitySpawnBlock->SetSpawnBlockVECTOR(at);
            Entity::EntitySpawnBlock->SetSpawnBlockVECTOR(MathLib::Vec3f{0, 0, 0});
        }
        Entity::EntitySpawnBlock->SetSpawnBlockINT(type);
        Entity::EntitySpawnBlock->SetSpawnBlockFLOAT(scale);
        Entity::EntitySpawnBlock->SetSpawnBlockINT(harmless);
        Entity::EntitySpawnBlock->SetSpawnBlockFLOAT(radius);
        Entity::EntitySpawnBlock->SetSpawnBlockINT(instigator);
        Entity::EntitySpawnBlock->SetSpawnBlockBOOL(blowsDoors ? 1u : 0u);
        child = e.SpawnEntity(cls, placement);
    }
    Entity::DeleteSpawnBlock();
    return child;
}

Entity* FirstOfGroup(const char* group) {
    WorldEntities* w = EntityWorld();
    if (!w) return nullptr;
    const int id = w->WORLDFind(0, group, 1);
    return id < 0 ? nullptr : w->GetEntityFromWorld(id);
}

} // namespace devices

int StratWaitSeconds(BEHAVIOURMODEL& self, float seconds, int next) {
    float counter = 0.0f;
    // Adds the coming frame before comparing, so at a steady rate this sleeps one frame less than
    // devices::Wait. With 0.1 s frames and 0.25 s asked for, 0.1 and 0.2 pass and 0.3 ends it
    // after two sleeps, where Wait sleeps three times.
    while (counter + WorldFrameStep() < seconds) {
        const int forced = self.SleepInState();
        if (forced >= 0) return forced;
        counter += WorldFrameStep();
    }
    return next;
}
