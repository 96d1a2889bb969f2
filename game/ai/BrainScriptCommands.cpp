// Map-script commands handed to the brain: each becomes instructions on the
// stack, an event, or a direct change of the brain or its NPC.
#include "Components/EntityLibs/ScriptCommands.h"
#include "core/DbgPrint.h"
#include "game/ai/AIController.h"
#include "game/ai/AINPC.h"
#include "game/ai/AITrace.h"
#include "game/ai/Brain.h"
#include "game/player/Player.h"
#include "world/World.h"

namespace {

void BadEntity(const char* command) {
    DbgPrint("Brain: Warning! ArgBuilder script command '%s' can't be executed\n", command);
    DbgPrint("Brain: Warning! Entity has bad map ID\n");
}

// Turns an index from the map script into the id of an entity in the world; -1 when there is no
// world.
int MapEntityId(int mapIndex) {
    return theWorld ? theWorld->GetWorldMap().VerifyEntityInstantiated(mapIndex) : -1;
}

// Returns the same pointer, so that a new instruction can be given its duration in one expression.
BrainInstructionWalk* Timed(BrainInstructionWalk* w, float seconds) {
    w->timer = BrainTimer{-10000.0f, seconds};
    return w;
}

} // namespace

// Returns 1 for an opcode the brain handles, even when bad arguments made it do nothing, and 0 for
// a null command or an unknown opcode. The opcode alone decides which class the command is cast
// to, so a case must match the type sent with its opcode.
int Brain::ReadScriptCommand(ScriptCommandCallbackObject* command) {
    dropToAIState = 0;
    if (!command) return 0;
    // Fetched again for each command and null without a world, so the path command below tests it
    // first.
    pWorldMap = theWorld ? &theWorld->GetWorldMap() : nullptr;
    const int code = command->opcode;
    switch (code) {
    case 0:
    case 1: {
        auto* c = static_cast<ScriptCommandCallbackMoveToPathObject*>(command);
        WorldMapPath* p = pWorldMap ? pWorldMap->GetMapPath(c->path) : nullptr;
        // Both ends are checked before either is used as an index into the points; everything
        // between them is then in range too.
        if (!p || c->first < 0 || c->first >= p->NumPoints() || c->last < 0 || c->last >= p->NumPoints()) {
            BadEntity("Move Along Path");
            AITrace("%d: script command %d refused (path %d, points %d to %d)", hostId, code, c->path, c->first,
                    c->last);
            return 1;
        }
        auto* w = new BrainInstructionRoute(BIK_GO_TO_VISIBLE_POINT);
        w->SetFlag(19);
        w->movementMode = code == 0 ? 3 : 4;
        w->waypoint = p->points[static_cast<size_t>(c->first)];
        // The path can be walked in either direction. With first 4 and last 2 the waypoint is
        // point 4 and the queue holds 3 and 2; with first equal to last the queue stays empty.
        const int step = c->last >= c->first ? 1 : -1;
        for (int k = c->first; k != c->last;) {
            k += step;
            w->waypoints.push_back(p->points[static_cast<size_t>(k)]);
        }
        PushBrainInstruction(w);
        break;
    }
    case 2:
    case 3:
    case 44: {
        auto* c = static_cast<ScriptCommandCallbackMoveToPosObject*>(command);
        auto* r = new BrainInstructionRoute(BIK_GO_TO_POINT);
        r->SetFlag(19);
        r->destination = c->position;
        // Opcode 2 gives mode 3, while 3 and 44 give mode 4.
        r->movementMode = code == 2 ? 3 : 4;
        PushBrainInstruction(r);
        break;
    }
    case 4:
        PushDropToAIInstruction(static_cast<ScriptCommandCallbackDropToAIObject*>(command)->state);
        break;
    case 5: {
        auto* m = new BrainMessage;
        m->kind = 14;
        m->id = static_cast<ScriptCommandCallbackRunScriptObject*>(command)->script;
        // The message must take the priority before it is reset to -1 below.
        m->extra = GetHost() ? host->scriptPriority : -1;
        DeliverMessage(m);
        if (GetHost()) host->scriptPriority = -1;
        break;
    }
    case 6:
    case 21: {
        auto* idle = new BrainInstruction(BIK_IDLE);
        idle->timer = BrainTimer{-10000.0f, static_cast<ScriptCommandCallbackIdleObject*>(command)->time};
        PushBrainInstruction(idle);
        break;
    }
    case 7: {
        auto* c = static_cast<ScriptCommandCallbackPlayAnimationObject*>(command);
        // loops becomes the repeat count, so by PlayAnim's rule zero or less repeats without end.
        PushBrainInstruction(new BrainInstructionPlayAnim(c->action, c->loops));
        break;
    }
    case 8:
    case 15: {
        auto* c = static_cast<ScriptCommandCallbackFaceEntityObject*>(command);
        // This check comes first for both opcodes, although opcode 8 then takes the closest target
        // and doesn't use the entity.
        if (c->entity == -1) {
            BadEntity("Face Entity' or 'Face Player");
            break;
        }
        const int target = code == 8 ? GetClosestTarget(nullptr) : MapEntityId(c->entity);
        if (target == -1) {
            DbgPrint("Bad entity ID\n");
            break;
        }
        Entity* e = EntityFromWorld(target);
        if (!e) break;
        // c->rate is stored as the timer's duration. With flag 6 TurnToPoint treats it as the time
        // for the turn and works out the turn rate from it.
        auto* w = Timed(new BrainInstructionWalk(BIK_TURN_TO_POINT), c->rate);
        w->SetFlag(6);
        // The position is taken once, now; an entity that moves afterwards is not followed.
        w->waypoint = e->matrix.row[3].Xyz();
        PushBrainInstruction(w);
        break;
    }
    case 13:
    case 14: {
        auto* c = static_cast<ScriptCommandCallbackFacePositionObject*>(command);
        auto* w = Timed(new BrainInstructionWalk(BIK_TURN_TO_POINT), c->rate);
        w->SetFlag(6);
        w->waypoint = c->position;
        PushBrainInstruction(w);
        break;
    }
    case 20:
        // RunScript reads this flag after polling its script and goes back to BIS_NEW, which
        // starts the script again.
        if (currentInstruction) currentInstruction->SetFlag(9);
        break;
    case 30: {
        auto* c = static_cast<ScriptCommandCallbackTargetEntityObject*>(command);
        if (c->entity == -1) {
            BadEntity("Target Entity");
            break;
        }
        auto* w = Timed(new BrainInstructionWalk(BIK_AIM), c->value);
        // This is the index from the map script, not a world entity id; it is stored here without
        // being looked up.
        w->targetMapIndex = c->entity;
        PushBrainInstruction(w);
        break;
    }
    case 31:
    case 32: {
        auto* c = static_cast<ScriptCommandCallbackTargetPositionObject*>(command);
        auto* w = Timed(new BrainInstructionWalk(BIK_AIM), c->value);
        // Aiming at a position is marked by flag 7, with aimPoint filled in and the map index at
        // -1. The fire commands for a position do the same with flag 4.
        w->SetFlag(7);
        w->aimPoint = c->position;
        w->targetMapIndex = -1;
        PushBrainInstruction(w);
        break;
    }
    case 33: {
        auto* c = static_cast<ScriptCommandCallbackTargetEntityObject*>(command);
        if (c->entity == -1) {
            BadEntity("Shoot at entity");
            break;
        }
        auto* w = Timed(new BrainInstructionWalk(BIK_FIRE), c->value);
        w->SetFlag(16);
        w->targetMapIndex = c->entity;
        PushBrainInstruction(w);
        break;
    }
    case 34:
    case 35: {
        auto* c = static_cast<ScriptCommandCallbackTargetPositionObject*>(command);
        auto* w = Timed(new BrainInstructionWalk(BIK_FIRE), c->value);
        w->SetFlag(4);
        w->aimPoint = c->position;
        w->targetMapIndex = -1;
        PushBrainInstruction(w);
        break;
    }
    case 36:
        GoToAlert();
        break;
    case 37:
        if (GetHost()) host->scriptPriority = static_cast<ScriptCommandCallbackIntObject*>(command)->value;
        break;
    case 38: {
        auto* anim = new BrainInstructionPlayAnim(static_cast<ScriptCommandCallbackPlaySoundObject*>(command)->extra, 0);
        // Flag 15 ties the animation to the scripted sound: PlayAnim then ignores the repeat count
        // of 0 and ends when the sound does.
        anim->SetFlag(15);
        PushBrainInstruction(anim);
        break;
    }
    case 39: {
        auto* c = static_cast<ScriptCommandCallbackStrafeAndMoveObject*>(command);
        // Translates the script's mode into a body mode: 2 becomes 4, for example, and anything
        // outside 0 to 5 becomes 9.
        static const int kModes[6] = {9, 3, 4, 7, 6, 5};
        auto* w = Timed(new BrainInstructionWalk(BIK_STRAFE_AND_MOVE), c->value);
        // StrafeAndMove begins with its turning phase at 1.
        w->kindStatus = 1;
        w->facePoint = c->from;
        w->endPoint = c->to;
        w->bodyMode = c->mode >= 0 && c->mode < 6 ? kModes[c->mode] : 9;
        PushBrainInstruction(w);
        break;
    }
    case 45: {
        const int mapEntity = static_cast<ScriptCommandCallbackIntObject*>(command)->value;
        if (mapEntity == -1) {
            BadEntity("Set Main Target");
            break;
        }
        const int id = MapEntityId(mapEntity);
        Entity* e = id == -1 ? nullptr : EntityFromWorld(id);
        if (!e) break;
        bool player = false;
        // Slots in ThePlayer may be null, hence the test before the id is read.
        for (ENTITYVEXAPlayer* p : ThePlayer) player = player || (p && p->id == id);
        if (player) {
            // For a player only flag 92 is cleared and mainTargetId keeps its value. A humanoid
            // sets both, and any other entity changes nothing.
            ClearFlag(92);
        } else if (e->flagsA & ENTITY_HUMANOID) {
            mainTargetId = id;
            SetFlag(92);
        }
        break;
    }
    case 54: {
        if (!GetHost() || !GetHostEnemy()) break;
        auto* c = static_cast<ScriptCommandCallbackThrowGrenadeObject*>(command);
        host->SetGrenadeThrow(c->a, c->b);
        host->flags.SetFlag(NPCF_GRENADE_PENDING);
        // The second value picks the animation: 6 plays 80, while 5 or less plays 81, once in
        // either case.
        PushBrainInstruction(new BrainInstructionPlayAnim(static_cast<float>(c->b) > 5.0f ? 80 : 81, 1));
        break;
    }
    default:
        // dropToAIState and pWorldMap have already been updated by now, even though the command
        // was not handled.
        return 0;
    }
    AITrace("%d: script command %d to the brain", hostId, code);
    return 1;
}
