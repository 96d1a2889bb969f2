/*
 * Gives the AI NPC base an armed, hostile body: values from the map and the weapon held decide its
 * group membership, action map and fire mode. Hits lower its health, and the damage counts towards
 * intimidation, so a wounded enemy gives in sooner. The pose flags link the animation code: the
 * animation step derives them from the row being played, and the aim, reload and shot choices read
 * them back. Map values have to be read before the members are initialised, because the
 * gang-leader value is needed there.
 */
#include "game/ai/EnemyNPC.h"

#include <cmath>

#include "audio/KAV.h"
#include "core/DbgPrint.h"
#include "effects/EffectsUtil.h"
#include "game/ai/AIMath.h"
#include "game/ai/AITrace.h"
#include "game/flow/Game.h"
#include "GameEntities/HEADERS/GenericDoor.h"
#include "world/PersistData.h"
#include "world/Util.h"
#include "world/World.h"

KAV::ISndResource* gPunchWhoosh = nullptr;
KAV::ISndResource* gPunchHit = nullptr;

namespace {

Entity* WorldEntity(int id) {
    return id >= 0 && theWorld ? theWorld->GetEntityFromWorld(id) : nullptr;
}

} // namespace

int ENTITYVEXAEnemyNPC::RandInt(int lo, int hi) {
    return theWorld ? theWorld->WORLDRandRangeInt(lo, hi) : lo;
}

float ENTITYVEXAEnemyNPC::Rand(float lo, float hi) {
    return theWorld ? theWorld->WORLDRandRange(lo, hi) : lo;
}

ENTITYVEXAEnemyNPC::ENTITYVEXAEnemyNPC() {
    hostEnemy = this;
    aware = 0;
    // Starts the two-second gate that UpdateIntimidationValue tests, so a new enemy cannot be made
    // to comply in its first moments.
    intimidationGateTimer.StartTimer();
}

// ---- creation and map data ----

void ENTITYVEXAEnemyNPC::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXAAINPC::FromSpawn(parentId, block);
}

void ENTITYVEXAEnemyNPC::FromMap(PersistData* record, int index) {
    ENTITYVEXAAINPC::FromMap(record, index);
    if (!record) return;
    // The enemy's block: a header, two effect references, four ints. A
    // short block keeps the defaults of what it lacks.
    int header = 0, read = 0;
    // The header counts as one of the seven values, though its content is not used. A record that
    // ends after the sight effect gives read = 3 and leaves defaultAIState at 1.
    bool ok = record->ReadHeader(&header);
    if (ok) ++read;
    effect* const effects[2] = {&alertBySound, &alertBySight};
    for (int i = 0; ok && i < 2; ++i) {
        int words[2] = {0, -1};
        ok = record->ReadEffectData(words);
        if (!ok) break;
        *effects[i] = effect{words[0], words[1]};
        ++read;
    }
    int* const ints[4] = {&defaultAIState, &neverComplies, &gangLeader, &passiveWhenWounded};
    for (int i = 0; ok && i < 4; ++i) {
        int v = 0;
        ok = record->ReadIntData(&v);
        if (!ok) break;
        *ints[i] = v;
        ++read;
    }
    if (!ok)
        DbgPrint("WARNING: ENTITYVEXAEnemyNPC::FromMap: map record %d holds %d of the enemy's 7 values; the rest keep "
                 "their defaults.\n",
                 index, read);
}

void ENTITYVEXAEnemyNPC::InitialiseEntityMembers() {
    ENTITYVEXAAINPC::InitialiseEntityMembers();
    InitialiseAnimationMaps();
    flagsA |= 0x800000u;
    if (theWorld) {
        theWorld->WORLDAddToWorldGroup(id, "SELECTABLEITEMS");
        if (gangLeader) theWorld->WORLDAddToWorldGroup(id, "GANG_LEADER");
    }
}

void ENTITYVEXAEnemyNPC::InitialiseAnimationMaps() {
    InitialiseActionMap(SingleHandedUnaware, kNumEnemyActions, 0);
}

void ENTITYVEXAEnemyNPC::MyInit() {
    if (initialised) return;
    ENTITYVEXAAINPC::MyInit();
    if (gangLeader) {
        if (Game* game = Game::Instance()) {
            int leader = id;
            game->NotifyGameEvent(GE_GANG_LEADER_SPAWNED, &leader);
        }
    }
    // Must come before the map and gun are chosen: type 30 gives the single-handed map and single
    // shots, whatever weapon was set before.
    if (injuredWalk) weaponType = 30;
    SetMyAnimationMap();
    DrawGun();
    gPunchWhoosh = Sound_Load(kPunchWhooshSound);
    gPunchHit = Sound_Load(kPunchHitSound);
    noHitTimer.SetDuration(gNoHitTimer[NPCKindRow(npcKind)]);
    AITrace("%d: enemy kind %d weapon %d gun %d", id, npcKind, weaponType, gunId);
}

void ENTITYVEXAEnemyNPC::RemoveMeFromWorld(bool fromOwnThread) {
    if (!IsRemoved() && theWorld) {
        theWorld->WORLDRemoveFromWorldGroup(id, "ACTIVE_GUARDS");
        theWorld->WORLDRemoveFromWorldGroup(id, "SELECTABLEITEMS");
        if (gangLeader) theWorld->WORLDRemoveFromWorldGroup(id, "GANG_LEADER");
    }
    ENTITYVEXAAINPC::RemoveMeFromWorld(fromOwnThread);
}

// ---- messages and queries ----

void ENTITYVEXAEnemyNPC::ProcessMyMessages() {
    ENTITYVEXAAINPC::ProcessMyMessages();
    if (LookForMessage(MSG_ENEMY_STATE_REQUEST)) {
        int sender = -1;
        ReadMessageID(sender);
        SendEnemyInfo(sender);
    }
}

void ENTITYVEXAEnemyNPC::SendEnemyInfo(int receiver) {
    if (!theWorld) return;
    theWorld->WORLDSendMessage(id, MSG_ENEMY_STATE_REPLY, receiver,
                               MathLib::Vec3f{static_cast<float>(bodyState), 0.0f, 0.0f}, id, nullptr);
}

bool ENTITYVEXAEnemyNPC::IsTarget() {
    if (gangLeader) return false;
    return bodyState != 0 && bodyState != 7;
}

void ENTITYVEXAEnemyNPC::TargetMe() {
    flagsA |= 0x4000u;
    flagsB &= ~0x10000u;
}

void ENTITYVEXAEnemyNPC::UntargetMe() {
    if (bodyState == 4)
        flagsA |= 0x4000u;
    else
        flagsA &= ~0x4000u;
    flagsB |= 0x10000u;
}

void ENTITYVEXAEnemyNPC::PlayPunchSwoosh() {
    if (gPunchWhoosh) Sound_Play(gPunchWhoosh, nullptr);
}

void ENTITYVEXAEnemyNPC::PlayPunchHit() {
    if (gPunchHit) Sound_Play(gPunchHit, nullptr);
}

// ---- health and damage ----

float ENTITYVEXAEnemyNPC::GetMaxHealth() const {
    return gHealth[NPCKindRow(npcKind)];
}

float ENTITYVEXAEnemyNPC::GetDamage() const {
    return gHealth[NPCKindRow(npcKind)] - MyHealth();
}

// Armour halves a hit to the torso or arms unless the head or ammo kind flag is also set; leg hits
// count in full. The hit flags decide this, not the arguments, so they must be set before the
// call. A torso hit of 40 costs 20.
void ENTITYVEXAEnemyNPC::DecrementHealth(float amount, void const* source) {
    const bool bodyHit = flags.IsFlagSet(NPCF_HIT_TORSO) || flags.IsFlagSet(NPCF_HIT_LEFT_ARM) ||
                         flags.IsFlagSet(NPCF_HIT_RIGHT_ARM);
    if (armour && bodyHit && !flags.IsFlagSet(NPCF_HIT_HEAD) && !flags.IsFlagSet(NPCF_HIT_AMMO_KIND_4_7))
        amount *= 0.5f;
    ENTITYVEXAAINPC::DecrementHealth(amount, source);
}

void ENTITYVEXAEnemyNPC::EntityCollisionHandler(ENTITYcollisionable* other, COLLISION_REC& record, bool first) {
    ENTITYVEXAAINPC::EntityCollisionHandler(other, record, first);
    // Bullet hits (record kind 2) in the torso of an armoured enemy spark.
    if (record.otherKind == 2 && flags.IsFlagSet(NPCF_HIT_TORSO) && armour) {
        const MathLib::Matrix m = Util::SensibleMatrixFromDirectionAndPos(record.contactNormal, 2, record.contactPoint);
        EffectsUtil::Persistent::Spawn("enemy_armour_hit_sparks.particlesystem", m);
    }
}

// ---- comply and intimidation ----

float ENTITYVEXAEnemyNPC::GetComplyTimeElapsed() const {
    if (gangLeader) return 1.0f;
    if (bodyState == 5) return 0.0f;
    if (!complyDelayTimer.TimerExpired()) return 0.0f;
    return complyTimer.GetTimeElapsed();
}

float ENTITYVEXAEnemyNPC::GetComplyTimeDuration() const {
    if (gangLeader || bodyState == 5 || !complyDelayTimer.TimerExpired()) return 1.0f;
    return complyTimer.duration;
}

bool ENTITYVEXAEnemyNPC::IsIntimidated(int yellerId) {
    if (neverComplies || unrestrainable) return false;
    if (bodyState == 2 || bodyState == 14) return true;
    Entity* yeller = WorldEntity(yellerId);
    if (!yeller) return false;
    // d points from the yeller to this enemy, so a dot product above 0.5 means the enemy faces
    // away from the yeller, to within 60 degrees. With the yeller at the origin and the enemy at z
    // = 500, facing +z gives 1 and true, facing -z gives -1 and false.
    const MathLib::Vec3f d = matrix.row[3].Xyz() - yeller->matrix.row[3].Xyz();
    if (!(d.Magnitude() < 2000.0f)) return false;
    const MathLib::Vec3f facing = FlattenAndNormalise(matrix.row[2].Xyz());
    return DotProduct(facing, FlattenAndNormalise(d)) > 0.5f;
}

// Accepts one step per 0.2 seconds, and only while value plus damage is below full health. The
// last step may pass that limit, as UpdateIntimidationValue needs: with full health 100, damage 30
// and value 60, a step of 20 gives 110 and triggers compliance.
void ENTITYVEXAEnemyNPC::IncrementIntimidationValue(float amount) {
    if (!intimidationStepTimer.TimerExpired()) return;
    if (!(intimidationValue + GetDamage() < GetMaxHealth())) return;
    intimidationStepTimer.StartTimer();
    intimidationValue += amount;
}

void ENTITYVEXAEnemyNPC::UpdateIntimidationValue() {
    // Tested before the decay, so a step just added counts in full. While the sum stays above the
    // limit each update restarts the delay, which holds GetComplyTimeElapsed at 0 until the delay
    // has run out after the last restart.
    if (intimidationValue + GetDamage() > GetMaxHealth() && intimidationGateTimer.TimerExpired()) {
        flags.SetFlag(NPCF_COMPLY);
        complyDelayTimer.StartTimer();
    }
    intimidationValue -= gIntimidationDecreasePerSec[NPCKindRow(npcKind)] * TimeSinceLastUpdate();
    if (intimidationValue < 0.0f) intimidationValue = 0.0f;
}

// ---- audio ----

bool ENTITYVEXAEnemyNPC::UpdateAudioStatus(int code, MathLib::Vec3f position) {
    if (theWorld && theWorld->GetWorldMap().IsGameFlagSet(3)) return true;
    const double now = BrainTimer::Now();
    if (static_cast<double>(heardTime) + 10.0 >= now && code < audioStatus) return true;
    audioStatus = code;
    heardPosition = position;
    heardTime = BrainTimer::Now();
    return false;
}

// ---- grenades ----

void ENTITYVEXAEnemyNPC::ThrowGrenade() {
    static const int kTypeCode[5] = {4, 3, 2, 0, 1};
    // Turns the choice into a type code in place, so a new choice must be set before each throw:
    // choice 0 becomes 4, and a second pass would turn that 4 into 1. Choices outside 0 to 4 give
    // code 0.
    grenadeChoice = grenadeChoice >= 0 && grenadeChoice < 5 ? kTypeCode[grenadeChoice] : 0;
    const MathLib::Vec3f f = FlattenAndNormalise(matrix.row[2].Xyz());
    const float s = static_cast<float>(throwStrength);
    // Strength scales the speed but not the angle: strength 10 gives 800 forward and 450 up. The
    // facing is flattened first, so a tilted body throws no higher or lower.
    grenadeVelocity = MathLib::Vec3f{f.x * 80.0f * s, 45.0f * s, f.z * 80.0f * s};
    grenadeFuse = 3.0f;
    grenadeTickDelay = 0.0f;
    LobGrenade();
}

bool ENTITYVEXAEnemyNPC::IsClipEmpty() {
    return bulletsFiredFromClip >= gClipSize[NPCKindRow(npcKind)];
}

// ---- action maps and getters ----

void ENTITYVEXAEnemyNPC::SetMyAnimationMap() {
    const ENTITYanimatedsentient::animactionmap* map = nullptr;
    switch (weaponType) {
    case 29:
    case 30:
        map = aware ? SingleHandedAware : SingleHandedUnaware;
        break;
    case 28:
    case 31:
    case 34:
    case 35:
    case 36:
    case 37:
    case 39:
    case 40:
        map = aware ? DoubleHandedAware : DoubleHandedUnaware;
        break;
    default:
        DbgPrint("BRAIN: Warning: Invalid weapon defined\n");
        break;
    }
    if (map && (!GetAnimationRegisterEntry(0) || GetActionMap(0) != map)) InitialiseActionMap(map, kNumEnemyActions, 0);
    switch (weaponType) {
    case 28:
    case 30:
    case 34:
        flags.SetFlag(NPCF_SINGLE_SHOT);
        break;
    case 29:
    case 31:
    case 35:
    case 36:
    case 37:
    case 39:
    case 40:
        flags.SetFlag(NPCF_AUTOMATIC);
        break;
    default:
        DbgPrint("BRAIN: Warning: Invalid weapon defined\n");
        break;
    }
}

int ENTITYVEXAEnemyNPC::GetAimAnim() {
    if (flags.IsFlagSet(NPCF_CROUCHING)) return 94;
    if (flags.IsFlagSet(NPCF_PEEK_LEFT)) return 105;
    if (flags.IsFlagSet(NPCF_PEEK_RIGHT)) return 108;
    return 110;
}

int ENTITYVEXAEnemyNPC::GetReloadAnim() {
    return flags.IsFlagSet(NPCF_CROUCHING) ? 98 : 109;
}

int ENTITYVEXAEnemyNPC::GetRestrainedAnim() {
    if (flags.IsFlagSet(NPCF_LIES_FRONT)) return 43;
    if (flags.IsFlagSet(NPCF_LIES_BACK)) return 44;
    return animation == 124 ? 125 : 124;
}

int ENTITYVEXAEnemyNPC::GetDropToRestrainedAnim() {
    if (flags.IsFlagSet(NPCF_LIES_FRONT)) return 45;
    if (flags.IsFlagSet(NPCF_LIES_BACK)) return 46;
    return 123;
}

// Later tests override earlier ones: a lying body hit in the left arm gives 113, and with armour
// 112, which wins over crouching too. Row 0 is never returned, since a body neither crouching,
// lying nor hit in a limb gets 111.
int ENTITYVEXAEnemyNPC::GetShotAnim() {
    int row = 0;
    const bool front = flags.IsFlagSet(NPCF_LIES_FRONT), back = flags.IsFlagSet(NPCF_LIES_BACK);
    if (front) row = 53;
    if (back) row = 54;
    if (flags.IsFlagSet(NPCF_CROUCHING)) {
        row = RandInt(0, 2) == 1 ? 99 : 100;
    } else {
        bool limb = false;
        if (flags.IsFlagSet(NPCF_HIT_LEFT_LEG)) row = 114, limb = true;
        if (flags.IsFlagSet(NPCF_HIT_LEFT_ARM)) row = 113, limb = true;
        if (flags.IsFlagSet(NPCF_HIT_RIGHT_LEG)) row = 116, limb = true;
        if (flags.IsFlagSet(NPCF_HIT_RIGHT_ARM)) row = 115, limb = true;
        if (!limb && !front && !back) row = 111;
    }
    const bool bodyHit = flags.IsFlagSet(NPCF_HIT_LEFT_ARM) || flags.IsFlagSet(NPCF_HIT_RIGHT_ARM) ||
                         flags.IsFlagSet(NPCF_HIT_TORSO);
    if (bodyHit && armour) row = 112;
    return row;
}

// ---- the animation step ----

int ENTITYVEXAEnemyNPC::NPCPlayAnim() {
    flags.ClearFlags(gBodyFlagsMask);
    switch (animation) {
    case 42:
    case 94:
    case 95:
    case 97:
    case 98:
    case 99:
    case 100:
    case 101:
    case 102:
        flags.SetFlag(NPCF_CROUCHING);
        break;
    case 103:
    case 105:
        flags.SetFlag(NPCF_PEEK_LEFT);
        break;
    case 106:
    case 108:
        flags.SetFlag(NPCF_PEEK_RIGHT);
        break;
    default:
        flags.SetFlag(NPCF_STANDING);
        break;
    }
    // The clip counts as refilled from the first step of a reload row, not at its end.
    if (animation == 98 || animation == 109) {
        bulletsFiredFromClip = 0;
        bulletsFiredInBurst = 0;
    }
    if (animation == 127 && doorToKick != -1) {
        if (animationStatus == 1) {
            kickTimer.SetDuration(0.05f);
            kickTimer.StartTimer();
        } else if (animationStatus == 2 && kickTimer.start != -10000.0f && kickTimer.TimerExpired()) {
            // A start of -10000 marks the timer as idle, which the test above refuses. Resetting
            // it before the message makes one kick send one message.
            kickTimer.start = -10000.0f;
            // The door is looked up now: one removed since the kick began
            // gets no message.
            if (WorldEntity(doorToKick) && theWorld)
                theWorld->WORLDSendMessageImmediate(id, MSG_OPEN_DOOR, doorToKick, matrix.row[3].Xyz(), -1, nullptr);
        }
    }
    // The base step runs last because it moves status 1 on to 2; run first, it would hide the
    // start of the kick from the code above.
    return ENTITYVEXAAINPC::NPCPlayAnim();
}
