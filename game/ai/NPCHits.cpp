// What a hit does to an AI NPC: the body part and side hit, the damage, head
// shots, the non-lethal darts, beanbags and rifle-butt strikes, unauthorised
// force, blood on the walls behind, and the medal statistics.
#include <cmath>

#include "GameEntities/HEADERS/Projectile.h"
#include "collision/RayCast.h"
#include "game/ai/AIController.h"
#include "game/ai/AIMath.h"
#include "game/ai/AINPC.h"
#include "game/ai/AITrace.h"
#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "world/World.h"

namespace {

// The random pick in EntityCollisionHandler uses its number as the index for 0, 1 and 2; whatever
// else it draws takes the last entry.
const char* const kWallBlood[4] = {
    "FX\\Blood-Splats\\Blood_Splatter_wall-01.shader",
    "FX\\Blood-Splats\\Blood_Splatter_wall-02.shader",
    "FX\\Blood-Splats\\Blood_Splatter_wall-03.shader",
    "FX\\Blood-Splats\\Blood_Splatter_wall-04.shader",
};

// Either player slot may be empty, so both are checked for null. The -1 test comes first because
// -1 stands for an unknown firer.
bool IsPlayerId(int id) {
    return id != -1 && ((ThePlayer[0] && ThePlayer[0]->id == id) || (ThePlayer[1] && ThePlayer[1]->id == id));
}

// Decides whether the surface the blood ray struck takes a splat. The ids 14 to 17, which the hit
// handler reads as NPC limbs, fall outside the accepted set.
bool BloodSurface(int surface) {
    return (surface >= 1 && surface <= 8) || surface == 22 || surface == 23;
}

} // namespace

// Takes no health yet. The amount waits in pendingDamage until EntityCollisionHandler knows the
// part hit and can scale or drop it, so this has to run before the hit record is handled. A second
// call before then replaces the first amount instead of adding to it.
void ENTITYVEXAAINPC::DecrementHealth(float damage, void const*) {
    pendingDamage = damage;
    flags.SetFlag(NPCF_DAMAGE_PENDING);
}

// Each kind has its own flag on the NPC, so repeated hits don't count the same medal again while
// that flag is set. Kinds outside 0 to 3 are ignored, which also keeps the array index in range.
void ENTITYVEXAAINPC::MedalCounter(int kind) {
    static const int kFlag[4] = {NPCF_MEDAL_0, NPCF_MEDAL_1, NPCF_MEDAL_2, NPCF_MEDAL_3};
    if (kind < 0 || kind > 3 || flags.IsFlagSet(kFlag[kind])) return;
    flags.SetFlag(kFlag[kind]);
    if (TheAIController) TheAIController->CountMedal(kind);
    AITrace("%d: medal %d", id, kind);
}

// The timer limits reports to one every 3 seconds for this NPC, so a burst of shots counts as one
// offence. Callers may therefore call it on every offending hit.
void ENTITYVEXAAINPC::UnauthorizedForce() {
    if (!unauthorisedForceTimer.TimerExpired()) return;
    if (TheAIController) TheAIController->UnauthorizedForceUsed(this);
    unauthorisedForceTimer.SetDuration(3.0f);
    unauthorisedForceTimer.StartTimer();
    AITrace("%d: unauthorised force", id);
    if (Game* game = Game::Instance())
        game->NotifyGameEvent(GE_ADJUST_COUNTDOWN,
                              IsEnemy() ? &TAB_UNAUTHORISED_FORCE : &TAB_KILLED_FRIENDLY);
}

// Turns one collision record into flags, health and attacker ids, which CheckForHits later reads
// to change the body state. Records other than butt strikes and projectile hits are dropped at
// once. The numbered steps depend on their order: the ammunition flags decide whether a head shot
// is spared, and the head and ammunition steps may cancel the pending damage before step 11
// applies it.
void ENTITYVEXAAINPC::EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& record, bool) {
    const int kind = CollisionRecKind(record);
    const bool buttStrike = kind == COLLREC_CONTACT && CollisionRecContactType(record) == COLLREC_BUTT_STRIKE;
    if (!buttStrike && kind != COLLREC_PROJECTILE_HIT) return;

    if (buttStrike) {
        if (other && EntityFromWorld(record.otherId) == other) {
            flagsA |= 0x80;
            collisionStatus |= COLLSTAT_HIT_BY_ENTITY;
            flags.SetFlag(NPCF_HIT_BUTT_STRIKE);
            // A strike stuns more than it harms: health of 201 or more drops to 200, and lower
            // health stays as it is. This comes before the medal test, so the strike that first
            // brings an enemy under 201 counts for the medal.
            if (MyHealth() >= 201.0f) SetHealth(200.0f);
            if (bodyImpactSound) Sound_Play(bodyImpactSound, nullptr);
            if (IsEnemy() && MyHealth() < 201.0f) MedalCounter(0);
            if (bodyState == 7 || bodyState == 4) UnauthorizedForce();
            AITrace("%d: butt strike by %d, health %.0f", id, record.otherId, MyHealth());
        }
    } else {
        // The projectile's fields; a projectile that is gone, or anything
        // that is not a projectile, reads as an unknown firer's plain shot.
        int firer = -1, weapon = 0, ammo = 0, firerClass = 0;
        Entity* found = EntityFromWorld(record.otherId);
        if (auto* p = dynamic_cast<ENTITYVEXAProjectile*>(found); p && found == other) {
            firer = ProjectileShooterId(*p);
            weapon = p->weaponType;
            ammo = p->bulletKind;
            firerClass = p->firerKind;
        }
        collisionStatus |= COLLSTAT_HIT_BY_ENTITY;
        // 1-3. The part and the ammunition.
        flags.ClearFlags(gHitFlagsMask);
        // Surfaces 14 to 17 are the four limbs, and any other id counts as the torso. A head hit
        // is found later by height, so NPCF_HIT_HEAD can be set together with one of these flags.
        const int surface = CollisionRecSurfaceId(record);
        switch (surface) {
        case 14:
            flags.SetFlag(NPCF_HIT_LEFT_LEG);
            break;
        case 15:
            flags.SetFlag(NPCF_HIT_RIGHT_LEG);
            break;
        case 16:
            flags.SetFlag(NPCF_HIT_LEFT_ARM);
            break;
        case 17:
            flags.SetFlag(NPCF_HIT_RIGHT_ARM);
            break;
        default:
            flags.SetFlag(NPCF_HIT_TORSO);
            break;
        }
        if (ammo == 12) {
            flags.SetFlag(NPCF_HIT_TRANQUILLISER);
            flags.SetFlag(NPCF_TRANQUILLISED);
        } else if (ammo == 13) {
            flags.SetFlag(NPCF_HIT_BEANBAG);
        } else if (ammo == 4 || ammo == 7) {
            flags.SetFlag(NPCF_HIT_AMMO_KIND_4_7);
        }
        // 4. Attackers.
        if (MyHealth() > 0.0f) lastAttacker = firer;
        // Both attacker tests see the health before this shot's pending damage is taken. The first
        // one stops hits on a dead NPC from replacing the attacker on record.
        if (MyHealth() < 201.0f) woundingAttacker = firer;
        // 5. The head.
        const float y = matrix.row[3].y;
        const MathLib::Vec3f at = record.contactPoint;
        // The head is judged by the height of the contact above the NPC's origin, with a lower
        // limit when crouching. A contact 120 units up is a head hit on a crouching NPC but not on
        // a standing one.
        if (at.y > y + 163.0f || (flags.IsFlagSet(NPCF_CROUCHING) && at.y > y + 100.0f)) {
            flags.SetFlag(NPCF_HIT_HEAD);
            ++headHits;
            // Ammunition kind 5 is survived for the first seven head hits; the eighth makes
            // headHits 8 and kills. The counter rises on every head hit, whatever the ammunition.
            // A dart to the head doesn't kill here, and CheckForHits deals with it.
            const bool spared = (ammo == 5 && headHits < 8) || flags.IsFlagSet(NPCF_HIT_TRANQUILLISER);
            if (!spared) {
                SetHealth(-1.0f);
                // The kill is already decided, so step 11 must not subtract the announced damage
                // as well.
                flags.ClearFlag(NPCF_DAMAGE_PENDING);
                headHits = 0;
                if (IsEnemy() && bodyState >= 2) MedalCounter(2);
            }
        }
        // 6. Ammunition that always leaves the NPC alive.
        if (ammo == 14 && MyHealth() > 0.0f) {
            SetHealth(1.0f);
            // Dropping the pending damage keeps step 11 from taking the 1 point of health just
            // left.
            flags.ClearFlag(NPCF_DAMAGE_PENDING);
        }
        // 7. Statistics and unauthorised force.
        if (firerClass == 5) {
            if (MyHealth() < 201.0f) MedalCounter(1);
        } else if (firerClass == 4) {
            bool unauthorised = false;
            if (hostEnemy) {
                // Force against an enemy in one of these body states is unauthorised whatever the
                // angle or the ammunition.
                if (bodyState == 4 || bodyState == 7 || bodyState == 10) {
                    unauthorised = true;
                } else if (aware == 0 && !flags.IsFlagSet(NPCF_HIT_TRANQUILLISER)) {
                    auto* player = dynamic_cast<ENTITYVEXAPlayer*>(EntityFromWorld(lastAttacker));
                    if (player && IsPlayerId(lastAttacker)) {
                        const MathLib::Vec3f toPlayer =
                            FlattenAndNormalise(player->matrix.row[3].Xyz() - matrix.row[3].Xyz());
                        const MathLib::Vec3f f = FlattenAndNormalise(matrix.row[2].Xyz());
                        // A dot product under 0.4 means the player stands more than about 66
                        // degrees off the way the NPC faces. An unaware enemy shot from the side
                        // or from behind therefore counts, while one facing the player doesn't.
                        unauthorised = DotProduct(toPlayer, f) < 0.4f;
                    }
                }
            } else {
                // For an NPC that isn't a hostile enemy, a hit by either player is enough.
                unauthorised = IsPlayerId(lastAttacker);
            }
            if (unauthorised && bodyState >= 2) {
                UnauthorizedForce();
                const int s = bodyState;
                if (MyHealth() <= 0.0f || s == 4 || s == 7 || s == 8 || s == 10 || s == 12) MedalCounter(3);
            }
        }
        // 8. The weapon.
        if (weapon == 24 || weapon == 25 || weapon == 34) {
            flags.SetFlag(NPCF_HIT_SHOTGUN);
        } else if (weapon == 32) {
            flags.SetFlag(ammo == 12 ? NPCF_HIT_TRANQUILLISER : NPCF_HIT_SNIPER);
        }
        // 9-10. Direction and side; a vertical shot has no side.
        const MathLib::Vec3f dir = FlattenAndNormalise(CollisionRecDirection(record));
        hitDirection = dir;
        const MathLib::Vec3f f = FlattenAndNormalise(matrix.row[2].Xyz());
        // The facing turned a quarter in the ground plane. With f = (0, 0, 1) this gives (-1, 0,
        // 0), so a shot travelling along -x has b = 1 and is marked as a hit on the right.
        const MathLib::Vec3f s = FlattenAndNormalise(MathLib::Vec3f{-f.z, 0.0f, f.x});
        const float a = DotProduct(dir, f), b = DotProduct(dir, s);
        int quadrant;
        // The larger component decides between front or back and the sides. The direction is that
        // of the shot's travel, so a shot going the way the NPC faces has a positive a and struck
        // its back.
        if (std::fabs(b) < std::fabs(a))
            quadrant = a > 0.0f ? NPCF_HIT_BACK : NPCF_HIT_FRONT;
        else
            quadrant = b > 0.0f ? NPCF_HIT_RIGHT : NPCF_HIT_LEFT;
        flags.SetFlag(quadrant);
        // 11. The damage announced before the record.
        if (flags.IsFlagSet(NPCF_DAMAGE_PENDING)) {
            flags.ClearFlag(NPCF_DAMAGE_PENDING);
            float damage = pendingDamage;
            if (flags.IsFlagSet(NPCF_HIT_RIGHT_LEG) || flags.IsFlagSet(NPCF_HIT_RIGHT_ARM) ||
                flags.IsFlagSet(NPCF_HIT_LEFT_LEG) || flags.IsFlagSet(NPCF_HIT_LEFT_ARM)) {
                // Limb hits do half damage, and half again when the NPC is already out of action:
                // 40 becomes 20, then 10.
                damage *= 0.5f;
                if (IsOutOfAction()) damage *= 0.5f;
            }
            SetHealth(MyHealth() - damage);
        }
        AITrace("%d: hit by %d, part %d, quadrant %d, health %.1f, head hits %d", id, firer, surface, quadrant,
                MyHealth(), headHits);
        // 12. Blood on the wall behind, never on entities.
        if (!flags.IsFlagSet(NPCF_HIT_TRANQUILLISER) && IsBloodOn()) {
            MathLib::Vec3f d = CollisionRecDirection(record);
            const float len = d.Magnitude();
            // Guards the division below against a zero or invalid direction.
            if (len > 0.0f && std::isfinite(len)) {
                d = d * (1.0f / len);
                unsigned short own = 0xffff;
                // Passes the NPC's own collision id to the ray cast, which starts at the contact
                // point on its body.
                MyModelCollisionID(own);
                Collision::MRayObjRec* hit = RayCast(at, at + d * 500.0f, 9, own, 0x200100, ray);
                if (hit && hit->object && hit->object->userKind != 1 && BloodSurface(hit->contact.partId) && theWorld) {
                    const int r = theWorld->WORLDRandRangeInt(0, 5);
                    theWorld->AddDecal(kWallBlood[r >= 0 && r < 3 ? r : 3], hit->contact.point, hit->contact.normal,
                                       MathLib::Vec2f{30.0f, 30.0f}, 256);
                    AITrace("%d: blood on the wall", id);
                }
            }
        }
    }

    // Last: the brain hears of the first hit.
    if (!flags.IsFlagSet(NPCF_SHOT_REPORTED)) {
        // Set even when there is no brain, so a brain attached later isn't told of this hit.
        flags.SetFlag(NPCF_SHOT_REPORTED);
        if (brain) {
            auto* m = new BrainMessage;
            m->kind = 7;
            m->id = -1;
            m->position = record.contactPoint;
            // The message is allocated here and handed over; this function neither deletes it nor
            // uses it again.
            brain->DeliverMessage(m);
        }
    }
}

// Acts on what EntityCollisionHandler recorded. Lost health and an expired dart timer are checked
// on every call; the rest runs only when a hit is marked in collisionStatus.
void ENTITYVEXAAINPC::CheckForHits() {
    if (bodyState >= 2) {
        // State 12 is left out, so an NPC already in it stays there when its health runs out.
        if (bodyState != 12 && MyHealth() <= 0.0f) ChangeBodyState(1);
        // A negative start means no dart is waiting, and -10000 puts the timer back to that.
        // States 7 to 12 don't react to the dart's delay.
        if (!(bodyState >= 7 && bodyState <= 12) && bleedOutTimer.start >= 0.0f && bleedOutTimer.TimerExpired()) {
            bleedOutTimer.start = -10000.0f;
            flags.SetFlag(NPCF_HIT_TRANQUILLISER);
            AITrace("%d: the dart takes effect", id);
            ChangeBodyState(12);
        }
    }
    if (!(collisionStatus & COLLSTAT_HIT_BY_ENTITY)) return;
    // Set before the dart test below, so even a dart that does nothing alerts the NPC. Later shots
    // then fail the handler's test for an unaware enemy.
    aware = 2;
    // A dart in the torso has no effect on civilians or armoured enemies; one in a limb or the
    // head still works.
    const bool dartOnTorso = flags.IsFlagSet(NPCF_HIT_TRANQUILLISER) && flags.IsFlagSet(NPCF_HIT_TORSO) &&
                             !flags.IsFlagSet(NPCF_HIT_HEAD);
    if (dartOnTorso && (hostCivilian || (hostEnemy && WearsArmour()))) return;
    flags.SetFlag(NPCF_HIT_THIS_FRAME);
    const bool active = bodyState >= 2 && !(bodyState >= 7 && bodyState <= 12);
    if (flags.IsFlagSet(NPCF_HIT_TRANQUILLISER)) {
        if (hostEnemy) SetWoundedAttackTimerDuration(40.0f);
        if (active) {
            if (flags.IsFlagSet(NPCF_HIT_HEAD)) {
                ChangeBodyState(12);
            } else if (bleedOutTimer.start >= 0.0f) {
                // A second dart halves what is left to wait.
                const float left = bleedOutTimer.start + bleedOutTimer.duration - BrainTimer::Now();
                // If the timer started at 100 for 30 seconds and it is now 110, 20 seconds are
                // left and 10 remain after halving. With less than 10 seconds left, the half is
                // under 5 and the NPC drops at once.
                const float halved = left * 0.5f;
                if (halved < 5.0f) {
                    bleedOutTimer.start = -10000.0f;
                    AITrace("%d: a second dart drops it", id);
                    ChangeBodyState(12);
                } else {
                    // The start time stays, so the duration must include the time already passed:
                    // 110 - 100 + 10 = 20, which ends the wait at 120.
                    bleedOutTimer.duration = BrainTimer::Now() - bleedOutTimer.start + halved;
                    AITrace("%d: a second dart, %.1f s left", id, halved);
                }
            } else {
                // The first dart only starts the wait; the timer check at the top of a later call
                // changes the state.
                bleedOutTimer.SetDuration(30.0f);
                bleedOutTimer.StartTimer();
                AITrace("%d: a dart, 30 s to wait", id);
            }
        }
    }
    // Reads the state afresh, since a dart above may just have changed it to 12. In these states a
    // hit from anything but a butt strike, beanbag or dart kills outright, whatever health was
    // left. The non-lethal kinds move 4, 5 and 7 to state 12 and leave the others as they are.
    switch (bodyState) {
    case 4:
    case 5:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
        if (!flags.IsFlagSet(NPCF_HIT_BUTT_STRIKE) && !flags.IsFlagSet(NPCF_HIT_BEANBAG) &&
            !flags.IsFlagSet(NPCF_HIT_TRANQUILLISER)) {
            SetHealth(0.0f);
            if (bodyState != 12) ChangeBodyState(1);
        } else if (bodyState == 4 || bodyState == 5 || bodyState == 7) {
            ChangeBodyState(12);
        }
        break;
    default:
        break;
    }
}
