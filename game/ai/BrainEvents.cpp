// The brain's events: the message queue, the reactions to each kind of
// message, the NPC's level-designed effects, being shot at, and the yells
// an alerted enemy raises its companions with.
#include <cstdlib>

#include "Components/EntityLibs/Collisionable.h"
#include "Components/EntityLibs/MessagePacket.h"
#include "GameEntities/HEADERS/BulletGrenade.h"
#include "collision/RayCast.h"
#include "core/CRand.h"
#include "core/DbgPrint.h"
#include "game/ai/AIController.h"
#include "game/ai/AINPC.h"
#include "game/ai/EnemyNPC.h"
#include "game/ai/AITrace.h"
#include "game/ai/Brain.h"
#include "game/player/Player.h"
#include "world/PersistData.h"
#include "world/World.h"

namespace {

// Queues messages for a brain and turns them into reactions. DeliverMessage fills the queue and
// CheckEvents empties it in order, alerting the NPC, setting flags, pushing instructions or
// passing an effect to ProcessEffect, which starts a script if its priority allows. Yells go the
// other way, as world events registered for the host. Yell and FindTargetCheat share the point of
// interest and the heard record, so what one stores the other may later send out.
constexpr int kYellCode = 0x170200;
constexpr int kGruntCode = 0x160200;

ENTITYVEXAPlayer* PlayerOfId(int id) {
    for (ENTITYVEXAPlayer* p : ThePlayer)
        if (p && p->id == id) return p;
    return nullptr;
}

} // namespace

// Takes ownership even when it refuses: a full queue deletes the new message and keeps the older
// ones. The caller must not use the pointer afterwards.
void Brain::DeliverMessage(BrainMessage* message) {
    if (!message) return;
    if (static_cast<int>(messages.size()) >= kMaxBrainMessages) {
        AITrace("%d: message %d lost, queue full", hostId, message->kind);
        delete message;
        return;
    }
    messages.push_back(message);
}

// With fromMap, e.script picks a map event that has its own priority and list of scripts; without
// it, e.script is the script and e.kind its priority. A lower priority than the host's current one
// is ignored and an equal one takes over: at 5, a 4 is dropped and a 5 starts.
void Brain::ProcessEffect(const effect& e, bool fromMap) {
    if (!GetHost()) return;
    // A script of -1 means there is none to start; an alerted enemy with nothing to do is sent
    // back to its default behaviour instead.
    if (e.script == -1) {
        if (host->IsEnemy() && IsAlerted() && DoingNothing()) PushDropToAIInstruction(-1);
        return;
    }
    if (fromMap) {
        const auto* event = theWorld ? static_cast<const PersistData::Event*>(
                                           theWorld->GetWorldMap().GetEvent(host->mapIndex, e.script))
                                     : nullptr;
        if (!event || event->alternatives.empty()) return;
        if (event->priority < host->scriptPriority) return;
        host->scriptPriority = event->priority;
        const auto& choices = event->alternatives;
        // The first alternative is used when it is the only one or when the roll fits no range.
        int script = choices[0].script;
        if (choices.size() >= 2) {
            const int r = crand::Rand() % 100;
            // Both bounds are exclusive, so low 10 and high 40 take rolls 11 to 39. The first
            // match wins.
            for (const auto& c : choices)
                if (c.low < r && r < c.high) {
                    script = c.script;
                    break;
                }
        }
        AITrace("%d: effect %d starts script %d", hostId, e.script, script);
        StartScript(script);
        return;
    }
    if (e.kind < host->scriptPriority) return;
    host->scriptPriority = e.kind;
    AITrace("%d: script %d started (priority %d)", hostId, e.script, e.kind);
    StartScript(e.script);
}

// True means the NPC should react now. Only a player whose current target is this NPC counts, and
// shotAtTimer limits how often a run of shots brings a reaction.
bool Brain::WasShotAt(int shooterId) {
    if (HostOutOfAction()) return false;
    ENTITYVEXAPlayer* shooter = PlayerOfId(shooterId);
    if (!shooter || shooter->GetTargetID() != hostId) return false;
    // Every shot at an enemy intimidates it and updates its shot-at record
    // (where the player's head was, lowered to its chest), even when it does
    // not react to it.
    if (auto* enemy = dynamic_cast<ENTITYVEXAEnemyNPC*>(host)) {
        enemy->IncrementIntimidationValue(75.0f);
        enemy->shotAtTime = BrainTimer::Now();
        enemy->shotFromPosition = shooter->GetHeadPos() - MathLib::Vec3f{0.0f, 65.0f, 0.0f};
    }
    if (!shotAtTimer.TimerExpired()) return false;
    // Fire reads flag 100 to cut short a burst whose instruction has flag 0.
    SetFlag(100);
    shotAtTimer.StartTimer();
    return true;
}

void Brain::RegisterYell(const MathLib::Vec3f& position, bool grunt) {
    if (!theWorld || !GetHost() || !theWorld->GetMessageBoard()) return;
    const int state = host->bodyState;
    // Body states 0, 1 and 12 turn a requested yell into a grunt; nothing turns a grunt into a
    // yell.
    const bool isGrunt = grunt || state == 0 || state == 1 || state == 12;
    packet* supplement = nullptr;
    // The packet has to be open before the vector is added and is closed only after the event is
    // registered. If it cannot be opened, nothing is sent.
    if (!MESSAGEPACKET::OpenMessageData(&supplement, 3)) return;
    MESSAGEPACKET::AddMessagePacketBlockVECTOR(position);
    theWorld->WORLDRegisterWorldEvent(hostId, isGrunt ? kGruntCode : kYellCode, host->matrix.row[3].Xyz(), hostId,
                                      supplement);
    MESSAGEPACKET::CloseMessageData(supplement);
    AITrace("%d: %s at (%.0f, %.0f, %.0f)", hostId, isGrunt ? "grunt" : "yell", position.x, position.y, position.z);
}

// The first call yells, once, guarded by flag 91. Later calls grunt, and only when yellTimer has
// expired.
void Brain::Yell() {
    if (!GetHost() || !IsAlerted() || !host->IsEnemy()) return;
    if (!IsFlagSet(91)) {
        SetFlag(91);
        // An enemy alerted before it has seen or heard anything (one made to
        // comply, say) has no point of interest yet: its first yell carries
        // where it stands rather than the level's origin.
        RegisterYell(pointOfInterestSet ? pointOfInterest : host->matrix.row[3].Xyz(), false);
        return;
    }
    if (HostOutOfAction() || !yellTimer.TimerExpired()) return;
    // Restarted before the target is looked up, so a missing target uses up this turn as well.
    yellTimer.StartTimer();
    if (targetState == 2 || targetState == 3) {
        Entity* target = EntityFromWorld(mainTargetId);
        if (!target) return;
        SetPointOfInterest(target->matrix.row[3].Xyz());
    } else {
        // Out of line of fire: where the enemy last heard its target. One
        // that has heard nothing yet (its heard record unwritten) grunts
        // where it stands rather than at the level's origin.
        SetPointOfInterest(host->heardTime > -1000.0f ? host->heardPosition : host->matrix.row[3].Xyz());
    }
    RegisterYell(pointOfInterest, true);
}

// Does not test the alert state, flag 91 or yellTimer, so CheckEvents can use it for an NPC that
// is no enemy.
void Brain::SingleYell(const MathLib::Vec3f& position) {
    RegisterYell(position, false);
}

// Gives an enemy the closest target's position as if it had heard it. Yell falls back on that
// record when the target is in neither state 2 nor 3.
void Brain::FindTargetCheat() {
    if (!GetHost() || !host->IsEnemy()) return;
    const int id = GetClosestTarget(nullptr);
    Entity* target = EntityFromWorld(id);
    if (!target) return;
    // The enemy remembers when and where it was told; the brain keeps the
    // position as its point of interest.
    if (ENTITYVEXAEnemyNPC* enemy = host->AsEnemy()) {
        enemy->heardTime = BrainTimer::Now();
        enemy->heardPosition = target->matrix.row[3].Xyz();
    }
    SetPointOfInterest(target->matrix.row[3].Xyz());
    host->audioStatus = 10;
}

// A message leaves the queue before it is handled, so one delivered meanwhile is handled in this
// same call. Cases have to leave by break, not return, or the delete at the bottom is skipped.
void Brain::CheckEvents() {
    while (!messages.empty()) {
        BrainMessage* m = messages.front();
        messages.pop_front();
        // Tested for each message, because the host may be lost along the way; the remaining
        // messages are then freed without a reaction.
        if (!GetHost()) {
            delete m;
            continue;
        }
        const bool enemy = host->IsEnemy();
        auto slot = [this](int k) { ProcessEffect(host->mapEffects[k], true); };
        AITrace("%d: message %d (id %d)", hostId, m->kind, m->id);
        switch (m->kind) {
        case 0:
            slot(0);
            break;
        case 1:
            SetFlag(98);
            if (enemy) {
                GoToAlert();
                if (const effect* e = host->AlertBySightEffect()) ProcessEffect(*e, true);
            }
            break;
        case 2:
            if (enemy) {
                GoToAlert();
                if (const effect* e = host->AlertBySoundEffect()) ProcessEffect(*e, true);
            }
            break;
        case 3:
            ProcessEffect(effect{m->extra, m->id}, true);
            break;
        case 4:
            // Flag 67 lets this happen once. The stack is cleared before the slot runs, since
            // clearing it afterwards could throw away what the effect had started.
            if (!IsFlagSet(67)) {
                ClearInstructionStack();
                slot(12);
                SetFlag(67);
            }
            break;
        case 5:
            slot(9);
            break;
        case 6:
            slot(11);
            break;
        case 7:
            if (enemy) {
                GoToAlert();
                FindTargetCheat();
            } else {
                SingleYell(host->matrix.row[3].Xyz());
            }
            if (!IsFlagSet(99)) {
                SetFlag(99);
                slot(5);
            }
            break;
        case 8:
            GoToAlert();
            slot(2);
            break;
        case 9: {
            GoToAlert();
            Entity* sender = EntityFromWorld(m->id);
            if (!sender) break;
            // Stays 0xffff unless both flags are set; the cast relies on the ENTITY_COLLISIONABLE
            // test.
            unsigned short ignore = 0xffff;
            if ((sender->flagsA & ENTITY_COLLISION_ON) && (sender->flagsA & ENTITY_COLLISIONABLE))
                ignore = static_cast<ENTITYcollisionable*>(sender)->collisionId;
            MathLib::Vec3f from = m->position;
            // Both ends are raised by 100 to lift the ray off the ground. A blocked ray holds back
            // only the effect, as the alert has already happened.
            from.y += 100.0f;
            MathLib::Vec3f to = host->matrix.row[3].Xyz();
            to.y += 100.0f;
            if (!RayCast(from, to, 0x20, ignore, 0x210100, nullptr)) slot(3);
            break;
        }
        case 10:
            GoToAlert();
            slot(4);
            break;
        case 11:
            if (enemy && m->id != -1) {
                int state = 1;
                float distance = 0.0f;
                GetTargetInfoForID(m->id, state, distance);
                if (state == 2 || state == 3) {
                    GoToAlert();
                    // Flag 97 holds back the effect but not the alert.
                    if (!IsFlagSet(97))
                        if (const effect* e = host->AlertBySoundEffect()) ProcessEffect(*e, true);
                }
            }
            break;
        case 12:
            GoToAlert();
            slot(1);
            break;
        case 13:
        case 14:
            // Unlike kind 3, this passes fromMap as false, so the script starts without an event
            // lookup or a roll.
            ProcessEffect(effect{m->extra, m->id}, false);
            break;
        case 15:
            if (WasShotAt(m->id)) {
                GoToAlert();
                slot(6);
            }
            break;
        case 16:
            slot(8);
            break;
        case 17:
            GoToAlert();
            if (enemy) {
                // No evasion from a grenade that is gone, an EMP or a
                // flashbang, one an NPC threw, gas with a mask on, or for an
                // NPC set not to evade.
                auto* grenade = dynamic_cast<BulletGrenade*>(EntityFromWorld(m->id));
                if (!grenade || grenade->grenadeType == 1 || grenade->grenadeType == 4 || grenade->thrownByNPC ||
                    host->grenadeEvasion == 0 ||
                    (grenade->grenadeType == 3 && host->flags.IsFlagSet(NPCF_GAS_MASK)))
                    break;
                auto* evade = new BrainInstructionRoute(BIK_EVADE_GRENADE);
                // Only the id is stored: EvadeGrenade looks the grenade up again, as it may be
                // gone by then.
                evade->entityId = grenade->id;
                PushBrainInstruction(evade);
                AITrace("%d: evades grenade %d", hostId, grenade->id);
            } else {
                // Pushed in reverse order, so 26 ends up on top and 27 at the bottom.
                PushBrainInstruction(new BrainInstructionPlayAnim(27, 1));
                PushBrainInstruction(new BrainInstructionPlayAnim(28, 2));
                PushBrainInstruction(new BrainInstructionPlayAnim(26, 1));
            }
            break;
        case 18:
            GoToAlert();
            slot(10);
            break;
        case 19:
            if (IsAlerted()) {
                auto* close = new BrainInstructionRoute(BIK_CLOSE_TO_TARGET);
                close->timer = BrainTimer{-10000.0f, 1.0f};
                PushBrainInstruction(close);
            }
            break;
        case 20:
            if (enemy) PushDropToAIInstruction(7);
            break;
        case 21:
            if (enemy) PushDropToAIInstruction(2);
            break;
        case 22:
            GoToAlert();
            PushBrainInstruction(new BrainInstructionPlayAnim(27, 1));
            PushBrainInstruction(new BrainInstructionPlayAnim(28, 1));
            break;
        default:
            break;
        }
        delete m;
    }
}
