/*
 * Gives the civilian and the medic their animation tables, map loading and choice of animation.
 * Each table is the list of common NPC actions followed by the rows of its own class, joined on
 * first use and reached through a global pointer. The animation getters return plain indices into
 * that joined table, so row order and returned numbers must change together. A civilian also reads
 * two settings from its map record and stays in a world group from its initialisation until its
 * removal.
 */
#include "game/ai/Civilian.h"

#include <array>

#include "core/DbgPrint.h"
#include "game/ai/NPCAnimation.h"
#include "world/PersistData.h"
#include "world/World.h"

namespace {

using AS = ENTITYanimatedsentient;

// The position of a row fixes its action number: these eight take 85 to 92. The getters rely on
// it, as 85 drops to compliant, 86 stands up again, 89 goes to restrained and 91 and 92 are the
// restrained loops. A row inserted in the middle would shift them.
const AS::animactionmap kCivilianRows[kNumCivilianActions - kNumNPCCommonActions] = {
    {"NPCUA_CivStand2Compliant", nullptr, 0, "NPCUA_Stand2Compliant", nullptr},
    {"NPCUA_CivCompliant2Stand", nullptr, 0, "NPCUA_Compliant2Stand", nullptr},
    {"NPCUA_CivCompliant1", nullptr, 0, "NPCUA_Compliant1", nullptr},
    {"NPCUA_CivCompliant2", nullptr, 0, "NPCUA_Compliant2", nullptr},
    {"NPCUA_CivCompliant2Restrain", nullptr, 0, "NPCUA_Compliant2Restrain", nullptr},
    {"NPCUA_CivCompliantDie", nullptr, 0, "NPCA_CivCompliantDie", nullptr},
    {"NPCUA_Restrained1", nullptr, 0, "NPCUA_Restrained1", nullptr},
    {"NPCUA_Restrained2", nullptr, 0, "NPCUA_Restrained2", nullptr},
};

// These seven take 85 to 91 in the medic's table, so the two standing idles are 85 and 86 and the
// run is 88. The same numbers mean other actions in the civilian's table.
const AS::animactionmap kMedicRows[kNumMedicActions - kNumNPCCommonActions] = {
    {"NPCUA_ParaStandIdle1", nullptr, -1, "NPCUA_ParaStandIdle1", nullptr},
    {"NPCUA_ParaStandIdle2", nullptr, -1, "NPCUA_ParaStandIdle2", nullptr},
    {"NPCUA_ParaShuffleForward", nullptr, -1, "NPCUA_ParaShuffleForward", nullptr},
    {"NPCUA_ParaRun", nullptr, -1, "NPCUA_ParaRun", nullptr},
    {"NPCUA_ParaCrouchIdle1", nullptr, 0, "NPCUA_ParaCrouchIdle1", nullptr},
    {"NPCUA_ParaCrouchToStand", nullptr, 0, "NPCUA_ParaCrouchToStand", nullptr},
    {"NPCUA_ParaStandToCrouch", nullptr, 0, "NPCUA_ParaStandToCrouch", nullptr},
};

// Puts the common rows first, so a common action has the same number in both tables, and the class
// rows directly after them.
template <std::size_t N, std::size_t Own> std::array<AS::animactionmap, N> Join(const AS::animactionmap (&own)[Own]) {
    static_assert(N == kNumNPCCommonActions + Own);
    std::array<AS::animactionmap, N> m{};
    for (std::size_t i = 0; i < kNumNPCCommonActions; ++i) m[i] = NPCCommonActions[i];
    for (std::size_t i = 0; i < Own; ++i) m[kNumNPCCommonActions + i] = own[i];
    return m;
}

const AS::animactionmap* Civilians() {
    // The static array is built on the first call and lives until the program ends, so the pointer
    // handed out stays valid. The common rows must already be filled in at that time.
    static const auto m = Join<kNumCivilianActions>(kCivilianRows);
    return m.data();
}
const AS::animactionmap* Medics() {
    static const auto m = Join<kNumMedicActions>(kMedicRows);
    return m.data();
}

} // namespace

const ENTITYanimatedsentient::animactionmap* const CivilianAnimMap = Civilians();
const ENTITYanimatedsentient::animactionmap* const MedicAnimMap = Medics();

// ---- civilian ----

ENTITYVEXACivilian::ENTITYVEXACivilian() {
    npcGroup = 3;
    npcKind = 0;
    hostCivilian = this;
}

void ENTITYVEXACivilian::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXAAINPC::FromSpawn(parentId, block);
}

// The base class reads its part of the record first, then three more values follow in fixed order.
// A civilian without a record keeps its defaults but still gets its animation map and becomes
// restrainable.
void ENTITYVEXACivilian::FromMap(PersistData* record, int index) {
    ENTITYVEXAAINPC::FromMap(record, index);
    if (record) {
        int header = 0, state = 20, ignores = 0;
        int read = 0;
        bool ok = record->ReadHeader(&header);
        if (ok) ++read;
        // Each read is tried only if the one before succeeded, and read counts the successes. A
        // record that ends after the state gives 2: the state is used, ignoresOrders stays at its
        // default and the warning reports 2 of 3.
        if (ok && (ok = record->ReadIntData(&state))) ++read;
        if (ok && (ok = record->ReadIntData(&ignores))) ++read;
        // Only 21 and 22 are accepted besides the default; another value, such as 7, becomes 20.
        if (read >= 2) defaultAIState = state == 21 || state == 22 ? state : 20;
        if (read >= 3) ignoresOrders = ignores;
        if (!ok)
            DbgPrint("WARNING: ENTITYVEXACivilian::FromMap: map record %d holds %d of the civilian's 3 values; the "
                     "rest keep their defaults.\n",
                     index, read);
    }
    InitialiseAnimationMaps();
    MakeMeRestrainable();
}

void ENTITYVEXACivilian::InitialiseEntityMembers() {
    ENTITYVEXAAINPC::InitialiseEntityMembers();
    InitialiseAnimationMaps();
    flagsA |= 0x800000u;
    // RemoveMeFromWorld takes the id out of this group again; the two group names must match.
    if (theWorld) theWorld->WORLDAddToWorldGroup(id, "SELECTABLEITEMS");
}

void ENTITYVEXACivilian::RemoveMeFromWorld(bool fromOwnThread) {
    // Leaves the group before the base class removes the NPC. The IsRemoved test keeps a repeated
    // removal from doing it again.
    if (!IsRemoved() && theWorld) theWorld->WORLDRemoveFromWorldGroup(id, "SELECTABLEITEMS");
    ENTITYVEXAAINPC::RemoveMeFromWorld(fromOwnThread);
}

void ENTITYVEXACivilian::InitialiseAnimationMaps() {
    // The count must belong to the same table as the pointer, since the map is a bare pointer
    // without a length.
    InitialiseActionMap(CivilianAnimMap, kNumCivilianActions, 0);
}

int ENTITYVEXACivilian::NPCPlayAnim() {
    // Drops the body flags before the base class plays the animation, so those of the previous one
    // do not carry over.
    flags.ClearFlags(gBodyFlagsMask);
    return ENTITYVEXAAINPC::NPCPlayAnim();
}

// A civilian lying down keeps to its side, 43 on the front and 44 on the back. Otherwise the two
// restrained loops alternate: 91 is followed by 92, anything else by 91.
int ENTITYVEXACivilian::GetRestrainedAnim() {
    if (flags.IsFlagSet(NPCF_LIES_FRONT)) return 43;
    if (flags.IsFlagSet(NPCF_LIES_BACK)) return 44;
    return animation == 91 ? 92 : 91;
}

// The way into the pose that GetRestrainedAnim then continues: 45 leads to the front pose, 46 to
// the back one and 89 starts from the compliant pose.
int ENTITYVEXACivilian::GetDropToRestrainedAnim() {
    if (flags.IsFlagSet(NPCF_LIES_FRONT)) return 45;
    if (flags.IsFlagSet(NPCF_LIES_BACK)) return 46;
    return 89;
}

// ---- medic ----

ENTITYVEXAMedic::ENTITYVEXAMedic() {
    // The medic's group selects its vocal row and combat-point dice: the
    // civilian group fits a friendly NPC.
    npcGroup = 3;
    DbgPrint("**ERROR** Medic is no longer a valid NPC\n");
}

void ENTITYVEXAMedic::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXAAINPC::FromSpawn(parentId, block);
    // The medic does not override InitialiseEntityMembers, so both loading paths install its table
    // themselves.
    InitialiseAnimationMaps();
}

void ENTITYVEXAMedic::FromMap(PersistData* record, int index) {
    ENTITYVEXAAINPC::FromMap(record, index);
    InitialiseAnimationMaps();
}

void ENTITYVEXAMedic::InitialiseAnimationMaps() {
    InitialiseActionMap(MedicAnimMap, kNumMedicActions, 0);
}
