// The walking handlers: walking to a point (straight or along an A* path),
// the leg walker with its door, waypoint, flank and stuck logic, turning on
// the spot, holding a body mode towards the target, and strafing.
#include <cfloat>
#include <cmath>

#include "Components/EntityLibs/Collisionable.h"
#include "GameEntities/HEADERS/GenericDoor.h"
#include "GameEntities/HEADERS/SphereCollisionable.h"
#include "collision/RayCast.h"
#include "core/DbgPrint.h"
#include "game/ai/AIController.h"
#include "game/ai/AIMath.h"
#include "game/ai/AINPC.h"
#include "game/ai/AITrace.h"
#include "game/ai/Brain.h"
#include "game/ai/Path.h"
#include "world/World.h"

namespace {

// Row 3 of the matrix holds the translation.
MathLib::Vec3f PositionOf(const Entity* e) {
    return e->matrix.row[3].Xyz();
}

// Height is left out, so a waypoint straight above or below counts as reached. Offsets of 3 in x
// and 4 in z give 5, whatever y is.
float FlatDistance(const MathLib::Vec3f& a, const MathLib::Vec3f& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Degrees between two unit vectors; the dot product is clamped first (a
// rounding past 1 would give NaN).
float AngleDegrees(float dot) {
    dot = std::fmax(-1.0f, std::fmin(1.0f, dot));
    return std::acos(dot) * (180.0f / MathLib::gPI);
}

// How long an NPC waits for a door it asked to open.
constexpr float kDoorWaitLimit = 5.0f;

} // namespace

void Brain::PushPlayAnim(int code, int repeat) {
    PushBrainInstruction(new BrainInstructionPlayAnim(code, repeat));
}

// GoToEntity starts this timer on its first step, when legStatus is 1, not here at the push.
void Brain::PushGoToEntityInstruction(int bodyMode, float duration) {
    auto* w = new BrainInstructionWalk(BIK_GO_TO_ENTITY);
    w->timer = BrainTimer{-10000.0f, duration};
    w->bodyMode = bodyMode;
    PushBrainInstruction(w);
}

// Splits a finished path into the current waypoint and the queue behind it. On a null or empty
// path it returns false with the queue cleared and the waypoint unchanged, so the caller must
// supply one.
bool Brain::TakeRoute(BrainInstructionWalk* w, const Path* p) {
    w->waypoints.clear();
    if (!p || p->Route().empty()) return false;
    bool first = true;
    for (const ASNode* n : p->Route()) {
        if (first)
            w->waypoint = n->GetMyPos();
        else
            w->waypoints.push_back(n->GetMyPos());
        first = false;
    }
    return true;
}

// Chooses anew on each step between walking straight and following an A* path, and returns
// pathStatus: 1 to plan, 2 under way, 3 arrived. Only the straight branch can report 3.
int Brain::GoToPoint(BrainInstruction* i) {
    auto* r = dynamic_cast<BrainInstructionRoute*>(i ? i : currentInstruction);
    if (!r || !GetHost()) return Stand(i);
    r->ClearFlag(3);
    if (CanWalkToPoint(r->destination)) {
        // Queued waypoints belong to an earlier path; left in, they would be walked after the
        // destination.
        r->waypoints.clear();
        if (r->pathStatus == 1) {
            r->pathStatus = 2;
        } else if (r->pathStatus == 3) {
            // An instruction that had already arrived is started over with a fresh leg.
            r->legStatus = 1;
            r->pathStatus = 1;
        }
        r->waypoint = r->destination;
        if (GoToVisiblePoint(r) == 3) r->pathStatus = 3;
    } else {
        // The path is rebuilt only when the destination has moved more than 200 units from the one
        // it was built for: a shift of 150 keeps the old path, 250 plans a new one.
        if ((r->destination - r->pathDestination).Magnitude() > 200.0f) r->pathStatus = 1;
        if (r->pathStatus == 1) {
            r->pathDestination = r->destination;
            r->legStatus = 1;
        }
        // The end of the path was reached but the destination was not in direct reach at the start
        // of this step, so the next step checks again and plans anew if needed.
        if (ASPath(r) == 3) r->pathStatus = 1;
    }
    return r->pathStatus;
}

// Works in stages over several steps: start the search, stand until it completes, copy the route
// once, then walk it leg by leg. A return of 3 means the path is finished or no longer needed
// because the destination can be walked to directly.
int Brain::ASPath(BrainInstruction* i) {
    auto* r = dynamic_cast<BrainInstructionRoute*>(i ? i : currentInstruction);
    if (!r || !GetHost()) return Stand(i);
    if (CanWalkToPoint(r->destination)) {
        r->pathStatus = 3;
        r->waypoint = r->destination;
        GoToVisiblePoint(r);
        return 3;
    }
    if (r->pathStatus == 1) {
        // The brain owns a single path, so the old one is deleted before it is replaced.
        delete path;
        path = new Path(hostId, PositionOf(host), r->destination);
        r->ClearFlag(23);
        // Flag 22 allows GoToVisiblePoint to skip ahead to the next waypoint; flag 23, cleared
        // above, marks that the route has been copied.
        r->SetFlag(22);
        r->waypoints.clear();
        Idle(r);
    }
    if (!path) {
        // Back to 1, so that the next step creates the path.
        r->pathStatus = 1;
        return 1;
    }
    r->pathStatus = 2;
    if (path->GetStatus() != PATH_COMPLETE) {
        Idle(r);
        return r->pathStatus;
    }
    if (!r->HasFlag(23)) {
        // Without this mark each step would refill the waypoints and send the NPC back to the
        // first node.
        r->SetFlag(23);
        if (!TakeRoute(r, path)) {
            DbgPrint("BRAIN: Warning!: path completed with out any points\n");
            r->waypoint = r->destination;
        }
    }
    if (GoToVisiblePoint(r) == 3) r->pathStatus = 3;
    return r->pathStatus;
}

// Walks one leg to the waypoint and then takes the next from the queue. legStatus is 1 for a new
// leg, 2 under way and 3 when the last leg is done. The full update also searches for doors, gas
// and shortcuts; steps with flag 96 set skip those searches and only steer and measure progress.
int Brain::GoToVisiblePoint(BrainInstruction* i) {
    auto* w = dynamic_cast<BrainInstructionWalk*>(i ? i : currentInstruction);
    if (!w || !GetHost()) return Stand(i);
    ENTITYVEXAAINPC* npc = host;
    const bool tick = IsFlagSet(96);
    const MathLib::Vec3f pos = PositionOf(npc);
    // 1. Distance; a waypoint that moved restarts the leg.
    w->distance = FlatDistance(pos, w->waypoint);
    // The test below is on the squared length, so a shift of more than one unit counts. Taking a
    // new waypoint from the queue normally triggers it on the next step.
    const MathLib::Vec3f moved = w->waypoint - w->legStart;
    if (DotProduct(moved, moved) > 1.0f) w->legStatus = 1;
    // 2.
    if (w->legStatus == 3 && tick) return 3;
    // 3. A new leg.
    if (w->legStatus == 1) {
        w->legStart = w->waypoint;
        w->stuckCount = 0;
        w->legStatus = 2;
        w->previousDistance = w->distance;
        // Starting from any movement other than 3 or 4, the NPC must first face the waypoint more
        // closely before it sets off.
        if (npc->currentMovement != 3 && npc->currentMovement != 4) w->SetFlag(27);
    }
    // 4.
    bodyLookPoint = w->waypoint;
    w->SetFlag(19);
    if (w->movementMode != 3 && w->movementMode != 4) w->movementMode = 4;
    activity = w->movementMode;
    // 5. Facing.
    const float d = DotProduct(myForward, FlattenAndNormalise(w->waypoint - pos));
    // d is the cosine of the angle to the waypoint. Below 0.3 (over about 73 degrees) the NPC
    // turns on the spot; with flag 27 it does so below 0.95 (over about 18 degrees).
    if (d < 0.3f || (w->HasFlag(27) && d < 0.95f)) {
        w->ClearFlag(19);
        TurnToPoint(w);
        // TurnToPoint uses legStatus to report the end of a turn. Setting 2 again keeps that from
        // being taken as arrival.
        w->legStatus = 2;
    } else if (d < 0.6f) {
        activity = 3;
    } else if (w->distance < 500.0f && d < 0.8f) {
        // Close to the waypoint the facing has to be better: d = 0.7 keeps the chosen mode at 600
        // units but falls back to activity 3 at 400.
        w->ClearFlag(19);
        activity = 3;
    }
    // Once within about 26 degrees the strict test is dropped, so small swings later in the leg
    // don't stop the walk.
    if (d > 0.9f) w->ClearFlag(27);
    // 6. Waiting for a door: a door gone, or a wait too long, ends it.
    if (w->HasFlag(13)) {
        auto* door = dynamic_cast<ENTITYVEXAGenericDoor*>(EntityFromWorld(w->doorId));
        if (!door || BrainTimer::Now() - w->doorWaitStart > kDoorWaitLimit) {
            AITrace("%d: door wait ended (%s)", hostId, door ? "too long" : "door gone");
            // Forgetting the door also allows another try: if it still blocks the ray, the search
            // below can find it and ask again.
            w->doorId = -1;
            w->doorAsked = false;
            w->ClearFlag(13);
        } else if (!door->IsOpened()) {
            Idle(w);
            // Returning before the progress tests keeps the time spent standing at the door from
            // counting as being stuck.
            return 2;
        } else {
            AITrace("%d: door %d open, walking on", hostId, w->doorId);
            w->doorId = -1;
            w->doorAsked = false;
            w->ClearFlag(13);
        }
    }
    // 7. The full update's searches.
    if (!tick) {
        MathLib::Vec3f raised = pos;
        raised.y += 50.0f;
        const unsigned short own = OwnCollisionId();
        // a. A door in the way.
        if (rays[0]) {
            Collision::MRayObjRec* hit = RayCast(raised, w->waypoint, 9, own, 0x200100, rays[0]);
            if (!hit) {
                w->doorId = -1;
                w->doorAsked = false;
                w->ClearFlag(13);
            } else if (hit->object && hit->object->userKind == 1) {
                // userData is cast to Entity only after userKind was found to be 1.
                auto* e = static_cast<Entity*>(hit->object->userData);
                auto* op = dynamic_cast<ENTITYVEXAOperatable*>(e);
                // Only a door other than the remembered one resets doorAsked.
                if (op && (op->flagsA & ENTITY_OPERABLE) && op->IsGenericDoor() && w->doorId != op->id) {
                    w->doorId = op->id;
                    w->doorAsked = false;
                    AITrace("%d: door %d in the way", hostId, op->id);
                }
            }
        }
        // b. A CS-gas cloud ahead (unless the NPC wears a mask): an enemy
        //    backs off, then fires; any other NPC cowers briefly.
        if (!npc->flags.IsFlagSet(NPCF_GAS_MASK)) {
            const MathLib::Vec3f facing = FlattenAndNormalise(npc->matrix.row[2].Xyz());
            MathLib::Vec3f ahead = pos + facing * 300.0f;
            ahead.y += 170.0f;
            // The tested segment starts 300 units ahead and 170 up and is one unit long, so it
            // covers that spot and not the way to it.
            const MathLib::Vec3f beyond{ahead.x, ahead.y, ahead.z + 1.0f};
            if (SphereCollisionable::IsBlocking(ahead, beyond, own, 2048, SphereCollisionable::kCSGas)) {
                AITrace("%d: gas ahead", hostId);
                if (GetHostEnemy()) {
                    // The last instruction pushed runs first, so the shot goes in before the back
                    // walk that has to precede it.
                    PushFire(1.75f);
                    PushPlayAnim(npc->GetBackWalkAnim());
                } else {
                    PushPlayAnim(27);
                    PushPlayAnim(26);
                }
            }
        }
        // c. Using the door: the NPC waits only for a door it asked to open.
        if (w->doorId != -1 && !w->HasFlag(13)) {
            auto* door = dynamic_cast<ENTITYVEXAGenericDoor*>(EntityFromWorld(w->doorId));
            if (!door) {
                w->doorId = -1;
            } else if ((PositionOf(door) - raised).Magnitude() < 150.0f) {
                // A door that is not closed needs no request, and no wait begins.
                if (door->NpcOpenable != 0 && door->IsClosed()) {
                    // Only an NPC that GetHostEnemy() accepts kicks, and only a door that doesn't
                    // slide; otherwise the door is asked by message.
                    if (GetHostEnemy() && door->Sliding == 0) {
                        PushPlayAnim(127);
                        npc->doorToKick = door->id;
                        AITrace("%d: kicks door %d", hostId, door->id);
                    } else {
                        if (theWorld)
                            theWorld->WORLDSendMessageImmediate(hostId, MSG_OPEN_DOOR, door->id, pos, -1, nullptr);
                        AITrace("%d: asks door %d to open", hostId, door->id);
                    }
                    w->doorAsked = true;
                    w->doorWaitStart = BrainTimer::Now();
                    // From the next step on, the wait is handled by the door check above, which
                    // measures it from doorWaitStart.
                    w->SetFlag(13);
                }
            }
        }
        // d. Pulling the next waypoint in.
        if (w->HasFlag(22) && !w->waypoints.empty() && CanWalkPointToPoint(raised, w->waypoints.front(), own)) {
            w->waypoint = w->waypoints.front();
            w->waypoints.erase(w->waypoints.begin());
            // Both distances are set alike, because a value measured to the old waypoint would
            // make the arrival test and the speed below meaningless.
            w->distance = w->previousDistance = (w->waypoint - raised).Magnitude();
        }
        // e. A side-step that would uncover the target.
        ClearFlag(88);
        ClearFlag(89);
        Entity* target = EntityFromWorld(mainTargetId);
        // Flag 12 is set by GoToLastKnownPos. The next waypoint qualifies if it is within weapon
        // range of the target, less than 600 units away, nearly straight ahead, and has a clear
        // ray to the target.
        if (w->HasFlag(12) && !w->waypoints.empty() && mainTargetId != -1 && target) {
            MathLib::Vec3f p = w->waypoints.front();
            p.y += 70.0f;
            MathLib::Vec3f t = PositionOf(target);
            t.y += 70.0f;
            const int kind = NPCKindRow(npc->npcKind);
            if ((p - t).Magnitude() < gWeaponRange[kind] && (p - pos).Magnitude() < 600.0f &&
                DotProduct(FlattenAndNormalise(p - pos), myForward) > 0.8f &&
                !RayCast(p, t, 0x20, own, 0x210100, rays[0])) {
                // The sign tells on which side of the NPC the target lies as seen from that
                // waypoint; flags 88 and 89 keep the two sides apart.
                if (DotProduct(mySide, FlattenAndNormalise(t - p)) <= 0.0f)
                    SetFlag(88);
                else
                    SetFlag(89);
            }
        }
    }
    // 8. Progress.
    if (w->distance < 35.0f)
        w->legStatus = 3;
    else if (w->distance < 200.0f && w->distance > w->previousDistance)
        w->legStatus = 3;
    const float dt = TimeSinceLastUpdate();
    // A step with no time since the last update is neither slow nor fast.
    if (dt > 0.0f) {
        // This is the speed of closing in on the waypoint, not of the body. Going from 120 to 119
        // units in 0.1 s gives 10, which is below 25 and counts as slow.
        const float speed = (w->previousDistance - w->distance) / dt;
        if (speed < 25.0f) {
            // One step that is fast enough resets the count, so it takes nine slow ones in a row.
            if (++w->stuckCount >= 9) {
                w->stuckCount = 0;
                w->previousDistance = w->distance;
                if (w->pushedForStuck) {
                    // Stuck again on the walk pushed for being stuck: give
                    // the leg up rather than stack another.
                    AITrace("%d: stuck again, leg given up", hostId);
                    w->legStatus = 3;
                } else {
                    AITrace("%d: stuck, repath to the waypoint", hostId);
                    auto* go = new BrainInstructionRoute(BIK_GO_TO_POINT);
                    go->movementMode = w->movementMode;
                    go->destination = w->waypoint;
                    // Marks the new walk, so that getting stuck on it ends its leg instead of
                    // pushing yet another.
                    go->pushedForStuck = true;
                    PushBrainInstruction(go);
                    if (npc->IsEnemy()) PushFire(1.0f);
                    // The pushed instructions go first; this one stays under way and is not
                    // registered as the walking one.
                    return 2;
                }
            }
        } else {
            w->stuckCount = 0;
        }
    }
    // Under 200 units, a growing distance counts as having passed the waypoint. With the waypoint
    // behind, the distance may grow while the NPC is still turning round; FLT_MAX keeps that test
    // from firing and makes the next step count as fast.
    w->previousDistance = d > 0.0f ? w->distance : FLT_MAX;
    // 9.
    if (w->legStatus != 3) {
        if (!tick) {
            // Only full updates register the walking instruction, so the steps between them don't
            // add to movementsStarted.
            tickMovementInstruction = w;
            ++movementsStarted;
        }
    } else if (!w->waypoints.empty()) {
        w->waypoint = w->waypoints.front();
        w->waypoints.erase(w->waypoints.begin());
        bodyLookPoint = w->waypoint;
        activity = w->movementMode;
        // legStart still holds the old waypoint, so the next step sees the change and starts the
        // leg properly.
        w->legStatus = 2;
        w->SetFlag(19);
        AITrace("%d: leg done, %d waypoints left", hostId, static_cast<int>(w->waypoints.size()));
    } else {
        // Looking 100 units straight ahead keeps the body from turning back to a waypoint it has
        // just passed.
        bodyLookPoint = pos + myForward * 100.0f;
        Idle(w);
        if (!tick) tickMovementInstruction = nullptr;
        AITrace("%d: last leg done", hostId);
    }
    return w->legStatus;
}

// Turns until the point is within about 18 degrees. With flag 6 the turn is timed and also ends
// when the timer expires, whatever the facing.
int Brain::TurnToPoint(BrainInstruction* i) {
    auto* w = dynamic_cast<BrainInstructionWalk*>(i ? i : currentInstruction);
    if (!w || !GetHost()) return Stand(i);
    const MathLib::Vec3f dir = FlattenAndNormalise(w->waypoint - PositionOf(host));
    const float dot = DotProduct(myForward, dir);
    if (w->HasFlag(6) && w->legStatus == 1) {
        w->legStatus = 2;
        w->timer.StartTimer();
        if (w->timer.duration <= 0.0f) {
            // Without a given time the turn uses rate 32 and gets at most one second.
            turnRate = 32.0f;
            w->timer.duration = 1.0f;
        } else {
            // Spreads the angle over the duration: 90 degrees in 1.5 s gives 90 / 45 = 2.
            turnRate = AngleDegrees(dot) / (w->timer.duration * 30.0f);
        }
    }
    activity = 12;
    bodyLookPoint = w->waypoint;
    if (dot > 0.95f || (w->HasFlag(6) && w->timer.TimerExpired())) w->legStatus = 3;
    return w->legStatus;
}

// Holds a body mode towards the main target until the timer expires. Without a target only the
// timer runs on.
int Brain::GoToEntity(BrainInstruction* i) {
    auto* w = dynamic_cast<BrainInstructionWalk*>(i ? i : currentInstruction);
    if (!w || !GetHost()) return Stand(i);
    if (w->legStatus == 1) {
        w->timer.StartTimer();
        w->legStatus = 2;
    }
    if (Entity* target = EntityFromWorld(mainTargetId)) {
        w->SetFlag(3);
        const MathLib::Vec3f tp = PositionOf(target);
        bodyLookPoint = tp;
        // Modes outside 3 to 7 fall back to 4.
        activity = w->bodyMode >= 3 && w->bodyMode <= 7 ? w->bodyMode : 4;
        const float d = DotProduct(myForward, FlattenAndNormalise(tp - PositionOf(host)));
        if (d >= 0.3f) {
            if (host->IsEnemy() && CanShootTarget(mainTargetId))
                w->SetFlag(8);
            else
                w->ClearFlag(8);
        } else {
            // The target is more than about 73 degrees off, so the waypoint is borrowed for a
            // turn. The early return also puts off the timer check until the target is faced.
            w->waypoint = tp;
            TurnToPoint(w);
            return 2;
        }
    }
    if (w->timer.TimerExpired()) {
        w->legStatus = 3;
    } else if (!IsFlagSet(96)) {
        tickMovementInstruction = w;
        ++movementsStarted;
    }
    return w->legStatus;
}

// Goes through kindStatus: 1 turns to facePoint, 2 moves towards endPoint at constant velocity, 3
// is done when the timer expires.
int Brain::StrafeAndMove(BrainInstruction* i) {
    auto* w = dynamic_cast<BrainInstructionWalk*>(i ? i : currentInstruction);
    if (!w || !GetHost()) return Stand(i);
    if (w->kindStatus == 1) {
        w->waypoint = w->facePoint;
        // kindStatus is still 1 here, so the next step goes on turning; the timer starts only once
        // the turn is complete.
        if (TurnToPoint(w) != 3) return 2;
        w->timer.StartTimer();
        activity = w->bodyMode;
        GoToAlert();
        w->SetFlag(17);
        w->SetFlag(4);
        w->SetFlag(8);
        if (w->timer.duration <= 0.1f) {
            // Has to come before the velocity is worked out, which divides by this duration.
            w->timer.duration = 1.0f;
            turnRate = 32.0f;
        }
        // With equal points there is nowhere to move, and facing the point was the whole job.
        if (w->endPoint == w->facePoint) return w->kindStatus = 3;
        // An offset of 300 units over 2 s gives a velocity of 150 units per second.
        host->animationPointVelocity = (w->endPoint - w->facePoint) * (1.0f / w->timer.duration);
        host->animationPointDrift = {0, 0, 0};
        bodyLookPoint = w->facePoint;
        w->kindStatus = 2;
    }
    if (w->timer.TimerExpired()) w->kindStatus = 3;
    return w->kindStatus;
}
