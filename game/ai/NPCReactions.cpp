// What an AI NPC hears of the world each frame: gunfire, doors, blasts,
// flash-bangs, glass, lights, other NPCs' shouts and the players' orders,
// turned into audio status, NPC flags and brain messages; and players who
// stare at it from close by.
#include <cmath>

#include "Components/EntityLibs/MessagePacket.h"
#include "GameEntities/HEADERS/BulletGrenade.h"
#include "GameEntities/HEADERS/Explosion.h"
#include "GameEntities/HEADERS/Projectile.h"
#include "GameEntities/HEADERS/SphereCollisionable.h"
#include "collision/RayCast.h"
#include "game/ai/AIController.h"
#include "game/ai/AIMath.h"
#include "game/ai/AINPC.h"
#include "game/ai/AITrace.h"
#include "game/ai/NPCSoundManager.h"
#include "game/player/OrderWords.h"
#include "game/player/Player.h"
#include "game/player/PlayerEvents.h"
#include "world/World.h"

namespace {

// The codes heard, in the order they are scanned.
constexpr int EVT_COVERT_FIRE = PlayerEvents::EVT_COVERT_FIRE;
constexpr int EVT_ASSAULT_FIRE = PlayerEvents::EVT_ASSAULT_FIRE;
constexpr int EVT_DOOR_OPENED = 0xa0200;
constexpr int EVT_DOOR_BREACHED = 0xc0200;
constexpr int EVT_DOOR_KICKED = 0xb0200;
constexpr int EVT_FLASHBANG = BulletGrenade::EVT_FLASHBANG;
constexpr int EVT_YELL = 0x170200;
constexpr int EVT_GRUNT = 0x160200;
constexpr int EVT_COMPLY_ORDER = 0x280200;
constexpr int MSG_GRENADE_BOUNCE = OrderWords::MSG_GRENADE_BOUNCE;
constexpr int MSG_LIGHT_OUT = 0x34000;
constexpr int MSG_GLASS_BROKE = 0x44000;
// Not in the scan tables: PollWorldMessage looks for it separately, through the NPC's own
// LookForMessage.
constexpr int MSG_RESTRAIN = 0x14000;

// Takes no message argument: it reads whichever message the world currently has open, so it is
// meaningful only inside a reaction. Without a world it gives the origin.
MathLib::Vec3f EventPosition() {
    MathLib::Vec3f p{0, 0, 0};
    if (theWorld) theWorld->WORLDReadMessageVector(p);
    return p;
}

int EventId() {
    int id = -1;
    if (theWorld) theWorld->WORLDReadMessageID(id);
    return id;
}

float GroundDistance(const MathLib::Vec3f& a, const MathLib::Vec3f& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

} // namespace

// Hands a message to the brain (the brain owns it once delivered).
static void Tell(ENTITYVEXAAINPC* npc, int kind, int sender, const MathLib::Vec3f& position) {
    // Without a brain the message is dropped before anything is allocated, so reactions may call
    // this unchecked.
    if (!npc->brain) return;
    auto* m = new BrainMessage;
    m->kind = kind;
    m->id = sender;
    m->position = position;
    npc->brain->DeliverMessage(m);
}

// Only traces; it changes no NPC state. In the trace, audio 0 means the audio status is left alone
// and brain -1 means no message is sent.
static void Heard(ENTITYVEXAAINPC* npc, const char* what, const MathLib::Vec3f& at, int audio, int brainKind) {
    AITrace("%d: heard %s at %.0f (audio %d, brain %d)", npc->id, what,
            GroundDistance(npc->matrix.row[3].Xyz(), at), audio, brainKind);
}

void ENTITYVEXAAINPC::PollWorldMessage() {
    // Without a brain or a world the NPC skips every stage and only has its mailbox emptied.
    if (brain && theWorld) {
        using Reaction = bool (ENTITYVEXAAINPC::*)();
        struct Scan {
            int code;
            Reaction reaction;
        };
        static const Scan kBefore[] = {
            {EVT_COVERT_FIRE, &ENTITYVEXAAINPC::ProcessCovertFire},
            {EVT_ASSAULT_FIRE, &ENTITYVEXAAINPC::ProcessAssaultFire},
            {EVT_DOOR_OPENED, &ENTITYVEXAAINPC::ProcessOpenDoor},
            {EVT_DOOR_BREACHED, &ENTITYVEXAAINPC::ProcessDoorBreached},
            {EVT_DOOR_KICKED, &ENTITYVEXAAINPC::ProcessDoorKicked},
        };
        static const Scan kAfter[] = {
            {EVT_FLASHBANG, &ENTITYVEXAAINPC::ProcessFlash},
            {EVT_YELL, &ENTITYVEXAAINPC::ProcessYell},
            {EVT_GRUNT, &ENTITYVEXAAINPC::ProcessGrunt},
            {EVT_COMPLY_ORDER, &ENTITYVEXAAINPC::ProcessComplyMessage},
            {MSG_GRENADE_BOUNCE, &ENTITYVEXAAINPC::ProcessGrenadeBounce},
            {MSG_LIGHT_OUT, &ENTITYVEXAAINPC::ProcessLightOut},
            {MSG_GLASS_BROKE, &ENTITYVEXAAINPC::ProcessGlassBroke},
        };
        // 1. The board, with the blast check between the doors and the flash.
        // A dead or dying NPC (body states 0 and 1) hears nothing: its brain
        // would otherwise go on alert and run scripts for a body.
        const bool hears = bodyState != 0 && bodyState != 1;
        // The answer is fixed before the scans start, so a reaction that changes the body state
        // does not stop the remaining ones in this call.
        if (hears) {
            for (const Scan& s : kBefore)
                theWorld->WORLDLookForMessage(id, s.code, static_cast<MESSAGEPACKET::Handler>(s.reaction));
            // Blasts are not looked up by a message code; this asks Explosion directly, and its
            // return value is not used.
            ProcessHeExplosion();
            for (const Scan& s : kAfter) {
                // A reaction may have left the NPC without a brain (a blast kill
                // does not, but a script could); the scan stops then.
                if (!brain) break;
                theWorld->WORLDLookForMessage(id, s.code, static_cast<MESSAGEPACKET::Handler>(s.reaction));
            }
            // Must come before ClearMyMessagesOfType at the end, which would discard an order not
            // yet read.
            if (LookForMessage(MSG_RESTRAIN)) ProcessRestrainMessage();
        }

        // 2. Gas.
        if (!flags.IsFlagSet(NPCF_GAS_MASK) && CheckForCSGas()) {
            // Tested before the flag is set, so the trace appears when the NPC becomes gassed and
            // not on each frame it stays in the gas.
            if (!flags.IsFlagSet(NPCF_GASSED)) AITrace("%d: gassed", id);
            flags.SetFlag(NPCF_GASSED);
        }
        // 3. Hurt, told once.
        if (!flags.IsFlagSet(NPCF_HURT_REPORTED) && MyHealth() < 301.0f) {
            flags.SetFlag(NPCF_HURT_REPORTED);
            Tell(this, 16, -1, {0, 0, 0});
        }
        // 4. Players staring from close by.
        if (bodyState != 0 && bodyState != 1 && brain) {
            // The body state and the brain were tested again for this stage because the reactions
            // above may have changed either of them.
            const MathLib::Vec3f me = matrix.row[3].Xyz();
            const MathLib::Vec3f f = FlattenAndNormalise(matrix.row[2].Xyz());
            for (ENTITYVEXAPlayer* p : ThePlayer) {
                if (!p) continue;
                const MathLib::Vec3f d = p->matrix.row[3].Xyz() - me;
                const float len = d.Magnitude();
                // Written as a negated test so that a NaN distance also skips the player. The
                // height difference must be under 50 and the full distance under 420.
                if (!(std::fabs(d.y) < 50.0f && len < 420.0f)) continue;
                const MathLib::Vec3f g = FlattenAndNormalise(d);
                // Here the NPC faces the player: f is its own heading and g points to the player,
                // so 0.7 allows about 45 degrees to either side. The timer spaces the messages
                // out, and since it restarts at once, two players close by cause one message and
                // not two.
                if (IsEnemy() && stareTimer.TimerExpired() && DotProduct(f, g) > 0.7f) {
                    stareTimer.StartTimer();
                    Tell(this, 19, -1, {0, 0, 0});
                }
                const MathLib::Vec3f pf = FlattenAndNormalise(p->matrix.row[2].Xyz());
                // Here the player faces the NPC: g points from NPC to player, so a direct stare
                // gives -1 and the limit of -0.9 allows about 26 degrees. The NPC must also be in
                // body state 10, have the player within about 72 degrees of its heading, or be
                // closer than 120. The flag is shared by all players, so the first starer uses up
                // the report.
                if (!flags.IsFlagSet(NPCF_STARED_AT_REPORTED) && DotProduct(pf, g) < -0.9f &&
                    (bodyState == 10 || DotProduct(f, g) > 0.3f || len < 120.0f)) {
                    flags.SetFlag(NPCF_STARED_AT_REPORTED);
                    AITrace("%d: stared at by %d from %.0f", id, p->id, len);
                    Tell(this, 12, -1, {0, 0, 0});
                }
            }
        }
    }
    // 5. The mailbox is emptied in every case.
    ClearMyMessagesOfType(0);
}

// ---- the simple reactions -----------------------------------------------------

static bool RangeReaction(ENTITYVEXAAINPC* npc, const char* what, float range, int audio, int brainKind,
                          bool plainSender = true) {
    // Shared path for events that differ only in range and codes. An audio code of 0 leaves the
    // audio status alone and a negative brain kind sends nothing. With plainSender false the brain
    // learns that the event happened but gets sender -1 and a zero position. Gunfire 3000 away
    // passes its 4000 limit, sets audio status 8 and sends kind 15 with the sender and place.
    const MathLib::Vec3f p = EventPosition();
    if (!npc->WithinRange(p, range, 0)) return true;
    Heard(npc, what, p, audio, brainKind);
    if (audio) npc->UpdateAudioStatus(audio, p);
    if (brainKind >= 0) {
        if (plainSender)
            Tell(npc, brainKind, EventId(), p);
        else
            Tell(npc, brainKind, -1, {0, 0, 0});
    }
    return true;
}

bool ENTITYVEXAAINPC::ProcessCovertFire() {
    return RangeReaction(this, "covert fire", 350.0f, 10, 15);
}

bool ENTITYVEXAAINPC::ProcessAssaultFire() {
    return RangeReaction(this, "gunfire", 4000.0f, 8, 15);
}

bool ENTITYVEXAAINPC::ProcessLightOut() {
    return RangeReaction(this, "light out", 1500.0f, 8, 15);
}

bool ENTITYVEXAAINPC::ProcessOpenDoor() {
    // A door opened within 200 is the NPC's own doing.
    if (WithinRange(EventPosition(), 200.0f, 0)) return true;
    // Together with the test above this reacts to doors between 200 and 800 away. The brain gets
    // kind 8 without the sender or the place.
    return RangeReaction(this, "door opened", 800.0f, 4, 8, false);
}

bool ENTITYVEXAAINPC::ProcessDoorKicked() {
    return RangeReaction(this, "door kicked", 800.0f, 4, 9);
}

bool ENTITYVEXAAINPC::ProcessGrenadeBounce() {
    const MathLib::Vec3f p = EventPosition();
    // Passes 1 as the last argument, where the ground-distance tests pass 0. The audio status is
    // not touched; only the brain is told.
    if (!WithinRange(p, 1000.0f, 1)) return true;
    Heard(this, "grenade", p, 0, 17);
    Tell(this, 17, EventId(), p);
    return true;
}

bool ENTITYVEXAAINPC::ProcessGlassBroke() {
    const MathLib::Vec3f p = EventPosition();
    // Applies when the message has no supplement or its float cannot be read; otherwise the sender
    // sets how far the glass is heard.
    float range = 100.0f;
    if (theWorld && theWorld->WORLDReadMessageSupplement()) {
        float r = 0.0f;
        if (theWorld->WORLDReadSupplementFLOAT(r)) range = r;
    }
    if (!WithinRange(p, range, 0)) return true;
    Heard(this, "glass", p, 0, 22);
    Tell(this, 22, EventId(), p);
    return true;
}

bool ENTITYVEXAAINPC::ProcessYell() {
    // An NPC does not hear its own yell (as with its own grunt).
    if (EventId() == id) return true;
    // Range is judged from where the yell was made, but the audio status gets the supplement's
    // vector when there is one. The replacement must therefore follow the range test.
    MathLib::Vec3f p = EventPosition();
    if (!WithinRange(p, 1200.0f, 0)) return true;
    if (theWorld && theWorld->WORLDReadMessageSupplement()) {
        MathLib::Vec3f v;
        if (theWorld->WORLDReadSupplementVECTOR(v)) p = v;
    }
    Heard(this, "yell", EventPosition(), 6, -1);
    UpdateAudioStatus(6, p);
    return true;
}

bool ENTITYVEXAAINPC::ProcessGrunt() {
    const int sender = EventId();
    if (sender == id) return true;
    const MathLib::Vec3f p = EventPosition();
    // Near and far grunts take different routes: within 500 the audio status gets the position,
    // while beyond it the brain gets kind 11 with the sender and no position. No outer limit is
    // applied here.
    if (WithinRange(p, 500.0f, 0)) {
        Heard(this, "grunt", p, 6, -1);
        UpdateAudioStatus(6, p);
    } else {
        Heard(this, "grunt", p, 0, 11);
        Tell(this, 11, sender, {0, 0, 0});
    }
    return true;
}

// ---- flash, breach and blast ----------------------------------------------------

bool ENTITYVEXAAINPC::ProcessFlash() {
    const MathLib::Vec3f p = EventPosition();
    const int sender = EventId();
    // Only a grenade carries the thrown-by-NPC flag; any other sender counts
    // as a player's.
    if (IsEnemy() && SenderThrownByNPC(EntityFromWorld(sender))) return true;
    // Set before the range test, so an NPC too far away to be flashed is still marked as having
    // heard a blast.
    flags.SetFlag(NPCF_HEARD_BLAST);
    if (!WithinRange(p, 1000.0f, 1)) return true;
    UpdateAudioStatus(2, p);
    const MathLib::Vec3f me = matrix.row[3].Xyz();
    const MathLib::Vec3f from{me.x, static_cast<float>(static_cast<double>(me.y) + 130.0), me.z};
    const MathLib::Vec3f to{p.x, static_cast<float>(static_cast<double>(p.y) + 30.0), p.z};
    unsigned short own = 0xffff;
    MyModelCollisionID(own);
    // The ray runs from 130 above the NPC's origin to 30 above the grenade, and a hit means
    // something shields the NPC. Shielding prevents only the flashed flag; the audio status above
    // has already changed.
    const bool blocked = RayCast(from, to, 9, own, 0x14000, nullptr) != nullptr;
    if (!blocked) flags.SetFlag(NPCF_FLASHED);
    AITrace("%d: flash-bang at %.0f%s", id, (p - me).Magnitude(), blocked ? " (shielded)" : ", flashed");
    return true;
}

bool ENTITYVEXAAINPC::ProcessDoorBreached() {
    // The supplement carries the breach direction. If it is missing or unreadable the event is
    // ignored altogether, including the alert for distant NPCs.
    if (!theWorld || !theWorld->WORLDReadMessageSupplement()) return true;
    MathLib::Vec3f facing{0, 0, 0};
    if (!theWorld->WORLDReadSupplementVECTOR(facing)) return true;
    const MathLib::Vec3f n = FlattenAndNormalise(facing);
    const MathLib::Vec3f p = EventPosition();
    const MathLib::Vec3f me = matrix.row[3].Xyz();
    if (WithinRange(p, 700.0f, 0)) {
        const MathLib::Vec3f g = FlattenAndNormalise(me - p);
        // Only NPCs within 60 degrees of the breach direction can be killed. Straight ahead gives
        // 1.0; at 70 degrees the product is about 0.34 and the NPC goes on to the alert below.
        if (DotProduct(n, g) > 0.5f) {
            // The ray's end is moved 20 along the breach direction and 30 up from the event
            // position. The same point later gives the hit direction.
            MathLib::Vec3f q = p + n * 20.0f;
            q.y += 30.0f;
            unsigned short own = 0xffff;
            MyModelCollisionID(own);
            const MathLib::Vec3f eye{me.x, me.y + 130.0f, me.z};
            if (!RayCast(eye, q, 9, own, 0x14000, nullptr)) {
                SetHealth(0.0f);
                // The clear must come before the set, so that it cannot remove the new cause of
                // death.
                flags.ClearFlags(gHitFlagsMask);
                flags.SetFlag(NPCF_KILLED_BY_BLAST);
                hitDirection = FlattenAndNormalise(me - q);
                AITrace("%d: killed by the breach at %.0f", id, GroundDistance(me, p));
                // Leaves before the alert below, so a killed NPC gets no audio status or brain
                // message from this breach.
                return false;
            }
        }
    }
    // Reached by anyone who survived, including NPCs within 700 that were shielded or off to the
    // side.
    if (WithinRange(p, 2500.0f, 0)) {
        Heard(this, "breach", p, 2, 10);
        UpdateAudioStatus(2, p);
        Tell(this, 10, -1, p);
    }
    return true;
}

bool ENTITYVEXAAINPC::ProcessHeExplosion() {
    MathLib::Vec3f e{0, 0, 0};
    int owner = -1;
    if (!Explosion::IsInside(this, 2.5f, &e, &owner, nullptr)) return true;
    // Hearing comes before the distance test, so an NPC 900 away changes audio status and gets the
    // flag but keeps its health.
    UpdateAudioStatus(2, e);
    flags.SetFlag(NPCF_HEARD_BLAST);
    if (!WithinRange(e, 700.0f, 1)) {
        Heard(this, "explosion", e, 2, -1);
        return true;
    }
    SetHealth(0.0f);
    // The owner is compared with both player slots; an empty slot is skipped before its id is
    // read.
    const bool byPlayer = (ThePlayer[0] && ThePlayer[0]->id == owner) || (ThePlayer[1] && ThePlayer[1]->id == owner);
    if (byPlayer) {
        // Force counts as unauthorized against a civilian, or against an enemy whose aware value
        // is still 0.
        if (hostCivilian || (hostEnemy && aware == 0)) UnauthorizedForce();
    }
    flags.ClearFlags(gHitFlagsMask);
    flags.SetFlag(NPCF_KILLED_BY_BLAST);
    hitDirection = FlattenAndNormalise(matrix.row[3].Xyz() - e);
    AITrace("%d: killed by an explosion at %.0f", id, (matrix.row[3].Xyz() - e).Magnitude());
    return true;
}

// ---- orders -------------------------------------------------------------------

bool ENTITYVEXAAINPC::ProcessComplyMessage() {
    const MathLib::Vec3f p = EventPosition();
    int shouter = -1, addressed = -1, strength = 0;
    if (theWorld && theWorld->WORLDReadMessageSupplement()) {
        // The three values must be read in this order. Each failed read restores its own default,
        // so a short message leaves shouter and addressed at -1 and strength at 0.
        if (!theWorld->WORLDReadSupplementINT(shouter)) shouter = -1;
        if (!theWorld->WORLDReadSupplementINT(addressed)) addressed = -1;
        if (!theWorld->WORLDReadSupplementINT(strength)) strength = 0;
    }
    if (!WithinRange(p, 2500.0f, 0)) return true;
    if (hostEnemy) {
        UpdateAudioStatus(6, p);
        // An enemy in range hears every order but answers only one addressed to it by a player who
        // is looking at it.
        if (addressed != id || !CheckForComply(shouter)) return true;
        // Refusal is tested first, so an enemy that never complies stays defiant even in body
        // state 4 or 6 or when intimidated.
        if (EnemyNeverComplies() || unrestrainable) {
            AITrace("%d: refuses the order of %d", id, shouter);
            if (!silent && TheAIController && TheAIController->GetNPCSoundManager())
                TheAIController->GetNPCSoundManager()->RequestSound(3, id);
        } else if (bodyState == 4 || bodyState == 6 || IsIntimidated(shouter)) {
            AITrace("%d: complies with %d", id, shouter);
            flags.SetFlag(NPCF_COMPLY);
        } else {
            // The order fails this time but adds to the intimidation value: 400 for any nonzero
            // strength, otherwise 60.
            IncrementIntimidationValue(strength != 0 ? 400 : 60);
        }
    } else if (hostCivilian) {
        if (IgnoresOrders()) return false;
        // A civilian obeys an order addressed to anyone.
        if (CheckForComply(shouter)) {
            AITrace("%d: complies with %d", id, shouter);
            flags.SetFlag(NPCF_COMPLY);
        }
    }
    return true;
}

bool ENTITYVEXAAINPC::ProcessRestrainMessage() {
    if (unrestrainable) return false;
    int restrainerId = -1;
    ReadMessageID(restrainerId);
    // The restrainer and the sender are stored before the flag is set, so code that acts on the
    // flag finds both filled in.
    restrainer = restrainerId;
    restrainSender = MESSAGEPACKET::ReadSender;
    flags.SetFlag(NPCF_RESTRAIN_ORDER);
    AITrace("%d: restrain order from %d", id, restrainer);
    return true;
}

int ENTITYVEXAAINPC::CheckForComply(int shouterId) {
    if (shouterId == -1) return 0;
    // The cast gives null for an entity that is not a player as well as for an unknown id, so only
    // players can give orders.
    auto* shouter = dynamic_cast<ENTITYVEXAPlayer*>(EntityFromWorld(shouterId));
    if (!shouter) return 0;
    // Body state 4 is let through even if it counts as out of action, since ProcessComplyMessage
    // accepts it as ready to comply.
    if (IsOutOfAction() && bodyState != 4) return 0;
    const MathLib::Vec3f h = shouter->GetHeadPos();
    MathLib::Vec3f n = matrix.row[3].Xyz();
    n.y += 170.0f;
    // Only friendly NPCs need an unblocked line to the shouter's head; for others the view angle
    // alone decides.
    if (IsFriendly()) {
        unsigned short own = 0xffff;
        MyModelCollisionID(own);
        if (RayCast(n, h, 0x20, own, 0x214000, nullptr)) return 0;
    }
    const MathLib::Vec3f look = FlattenAndNormalise(shouter->GetHeadDirection());
    const MathLib::Vec3f toMe = FlattenAndNormalise(n - h);
    // Both directions are flattened, so a height difference does not matter. The limit is cos 32,
    // about 0.848: a player looking 30 degrees off gives 0.866 and passes, while 35 degrees gives
    // 0.819 and fails.
    return DotProduct(look, toMe) > std::cos(32.0f * 3.14159265f / 180.0f) ? 1 : 0;
}

bool ENTITYVEXAAINPC::CheckForCSGas() {
    const MathLib::Vec3f f = FlattenAndNormalise(matrix.row[2].Xyz());
    MathLib::Vec3f h = matrix.row[3].Xyz();
    h.y += 130.0f;
    unsigned short own = 0xffff;
    MyModelCollisionID(own);
    // Tests a level segment 300 long through the NPC, 130 above its origin, from 150 ahead to 150
    // behind. An NPC at z 0 facing +z is tested from z 150 to z -150.
    return SphereCollisionable::IsBlocking(h + f * 150.0f, h - f * 150.0f, own, 0x4800, SphereCollisionable::kCSGas);
}

bool ENTITYVEXAAINPC::IsOutOfAction() const {
    return BodyStateOutOfAction(bodyState);
}
