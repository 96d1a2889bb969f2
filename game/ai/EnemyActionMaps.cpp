// The enemy's four action maps: the 85 rows every AI NPC map begins with,
// then the enemy's own 46 rows, in a single-handed and a double-handed
// spelling, each unaware and aware. The rows a gun fires from carry their
// overlay lists (row 0 single shot or shotgun, row 1 automatic or rifle).
#include <array>

#include "game/ai/EnemyNPC.h"
#include "game/ai/NPCAnimation.h"

namespace {

using AS = ENTITYanimatedsentient;
// What is left of the map once the common rows are taken off: with the 85 common rows and 46 own
// rows, 131 in all. All four own tables use this as their array size, so a row too many does not
// compile. A row too few does compile: the last elements are then zero-filled, with null names,
// and each row after the gap sits one number too low. Adding an action therefore means changing
// the count and putting a row at the same place in all four tables.
constexpr int kNumEnemyOwnActions = kNumEnemyActions - kNumNPCCommonActions;

// Each use defines one list of three entries. OverlayFire picks the entry by number: 0 when
// NPCF_SINGLE_SHOT is set, otherwise 1, so the single-shot clip has to stay first and the
// automatic clip second. The entry with -1 and a null name closes the list and must stay last. The
// macro puts a k before the name and brings its own semicolon, which is why the uses below have
// none.
#define OVERLAY(NAME, SINGLE, AUTO)                                                                                    \
    const AS::animsecondarymap k##NAME[] = {                                                                           \
        {0, SINGLE, 0, 0.1f, 0.1f}, {1, AUTO, 0, 0.1f, 0.1f}, {-1, nullptr, 0, 0.0f, 0.0f}};
// One list for each posture a gun can be fired from, first for the single-handed tables and then
// for the double-handed ones. For example, OVERLAY(DA_WalkOverlay, ...) defines kDA_WalkOverlay,
// whose entry 0 is NPCA_StreetGWalkShotGunFire_DHA and whose entry 1 is
// NPCA_StreetGWalkAssaultFire_DHA. Left and right sidestep share one list, while the two leans
// have one each. The lists are defined ahead of the row tables because the rows hold their
// addresses.
OVERLAY(SA_StandOverlay, "NPCA_StreetGSingleFire_SHA", "NPCA_StreetGMac10Fire_SHA")
OVERLAY(SA_CrouchOverlay, "NPCA_StreetGCrouchPistolFire_SHA", "NPCA_StreetGCrouchMac10Fire_SHA")
OVERLAY(SA_LeanLeftOverlay, "NPCA_StreetGCPeekLeftPistolFire_SHA", "NPCA_StreetGCPeekLeftMac10Fire_SHA")
OVERLAY(SA_LeanRightOverlay, "NPCA_StreetGCPeekRightPistolFire_SHA", "NPCA_StreetGCPeekRightMac10Fire_SHA")
OVERLAY(SA_WalkOverlay, "NPCA_StreetGWalkPistolFire_SHA", "NPCA_StreetGWalkMac10Fire_SHA")
OVERLAY(SA_RunOverlay, "NPCA_StreetGRunPistolFire_SHA", "NPCA_StreetGRunMac10Fire_SHA")
OVERLAY(SA_BackWalkOverlay, "NPCA_StreetGBackWalkPistolFire_SHA", "NPCA_StreetGBackWalkMac10Fire_SHA")
OVERLAY(SA_SidestepOverlay, "NPCA_StreetGSideStepPistolFire_SHA", "NPCA_StreetGSideStepMac10Fire_SHA")
OVERLAY(DA_StandOverlay, "NPCA_StreetGShotGunFire_DHA", "NPCA_StreetGAssaultRifleFire_DHA")
OVERLAY(DA_CrouchOverlay, "NPCA_StreetGCrouchShotGunFire_DHA", "NPCA_StreetGCrouchAssaultFire_DHA")
OVERLAY(DA_LeanLeftOverlay, "NPCA_StreetGCPeekLeftShotGunFire_DHA", "NPCA_StreetGCPeekLeftAssaultFire_DHA")
OVERLAY(DA_LeanRightOverlay, "NPCA_StreetGCPeekRightShotGunFire_DHA", "NPCA_StreetGCPeekRightAssaultFire_DHA")
OVERLAY(DA_WalkOverlay, "NPCA_StreetGWalkShotGunFire_DHA", "NPCA_StreetGWalkAssaultFire_DHA")
OVERLAY(DA_RunOverlay, "NPCA_StreetGRunShotGunFire_DHA", "NPCA_StreetGRunAssaultFire_DHA")
OVERLAY(DA_BackWalkOverlay, "NPCA_StreetGBackWalkShotGunFire_DHA", "NPCA_StreetGBackWalkAssaultFire_DHA")
OVERLAY(DA_SidestepOverlay, "NPCA_StreetGSideStepShotGunFire_DHA", "NPCA_StreetGSideStepAssaultFire_DHA")
#undef OVERLAY

const AS::animactionmap kSHURows[kNumEnemyOwnActions] = {
    {"NPCSU_StreetGIdle1", nullptr, 0, "NPCA_StreetGIdle1_SHU", nullptr},
    {"NPCSU_StreetGIdle2", nullptr, 0, "NPCA_StreetGIdle2_SHU", nullptr},
    {"NPCSU_StreetGWalk", nullptr, -1, "NPCA_StreetGWalk_SHU", nullptr},
    {"NPCSU_StreetGRun", nullptr, -1, "NPCA_StreetGRun_SHU", nullptr},
    {"NPCSA_StreetGBackWalk", nullptr, -1, "NPCA_StreetGBackWalk_SHA", nullptr},
    {"NPCSA_StreetGSideStepLeft", nullptr, -1, "NPCA_StreetGSideStepLeft_SHA", nullptr},
    {"NPCSA_StreetGSideStepRight", nullptr, -1, "NPCA_StreetGSideStepRight_SHA", nullptr},
    {"NPCSA_StreetGLeftTurn", nullptr, 0, "NPC_SH_LeftTurn", nullptr},
    {"NPCSA_StreetGRightTurn", nullptr, 0, "NPC_SH_RightTurn", nullptr},
    {"NPCSA_StreetGCrouchIdle1", nullptr, 0, "NPCA_StreetGCrouchIdle1_SHA", nullptr},
    {"NPCSA_StreetGCrouchIdle2", nullptr, 0, "NPCA_StreetGCrouchIdle2_SHA", nullptr},
    {"NPCSA_StreetGCrouchToStand", nullptr, 0, "NPCA_StreetGCrouchToStand_SHA", nullptr},
    {"NPCSA_StreetGStandToCrouch", nullptr, 0, "NPCA_StreetGStandToCrouch_SHA", nullptr},
    {"NPCSA_StreetGCrouchReload", nullptr, 0, "NPCA_StreetGCrouchReload_SHA", nullptr},
    {"NPCSA_StreetGCrouchGetHit", nullptr, 0, "NPCA_StreetGCrouchGetHit_SHA", nullptr},
    {"NPCDA_StreetGCrouchGetHit2", nullptr, 0, "NPCA_StreetGCrouchGetHit2_SHA", nullptr},
    {"NPCDA_StreetGCrouchRollLeft", nullptr, 0, "NPCA_StreetGCrouchRollLeft_SHA", nullptr},
    {"NPCDA_StreetGCrouchRollRight", nullptr, 0, "NPCA_StreetGCrouchRollRight_SHA", nullptr},
    {"NPCSA_StreetGCPeekLeft", nullptr, 0, "NPCA_StreetGCPeekLeft_SHA", nullptr},
    {"NPCSA_StreetGCPeekLeftReturn", nullptr, 0, "NPCA_StreetGCPeekLeftReturn_SHA", nullptr},
    {"NPCSA_StreetGCPeekLeftIdle", nullptr, 0, "NPCA_StreetGCPeekLeftIdle_SHA", nullptr},
    {"NPCSA_StreetGCPeekRight", nullptr, 0, "NPCA_StreetGCPeekRight_SHA", nullptr},
    {"NPCSA_StreetGCPeekRightReturn", nullptr, 0, "NPCA_StreetGCPeekRightReturn_SHA", nullptr},
    {"NPCSA_StreetGCPeekRightIdle", nullptr, 0, "NPCA_StreetGCPeekRightIdle_SHA", nullptr},
    {"NPCSA_StreetGGunReload", nullptr, 0, "NPCA_StreetGGunReload_SHA", nullptr},
    {"NPCSA_StreetGAim1", nullptr, 0, "NPCA_StreetGAim1_SHA", nullptr},
    {"NPCSA_StreetGInjuredChest", nullptr, 0, "NPCA_StreetGInjuredChest_SHA", nullptr},
    {"NPCSA_StreetGInjuredChestArmour", nullptr, 0, "NPC_DH_QuickHit1", nullptr},
    {"NPCSA_StreetGInjuredLeftArm", nullptr, 0, "NPCA_StreetGInjuredLeftArm_SHA", nullptr},
    {"NPCSA_StreetGInjuredLeftLeg", nullptr, 0, "NPCA_StreetGInjuredLeftLeg_SHA", nullptr},
    {"NPCSA_StreetGInjuredRightArm", nullptr, 0, "NPCA_StreetGInjuredRightArm_SHA", nullptr},
    {"NPCSA_StreetGInjuredRightLeg", nullptr, 0, "NPCA_StreetGInjuredRightLeg_SHA", nullptr},
    {"NPCA_PressAlarm", nullptr, 0, "NPCA_PressAlarm", nullptr},
    {"RANSACK1", nullptr, 0, "NPCUA_Ransack1", nullptr},
    {"RANSACK2", nullptr, 0, "NPCUA_Ransack2", nullptr},
    {"NPCA_Stand2Compliant", nullptr, 0, "NPCA_Stand2Compliant", nullptr},
    {"NPCA_Compliant2Stand", nullptr, 0, "NPCA_Compliant2Stand", nullptr},
    {"NPCA_Compliant1", nullptr, 0, "NPCA_Compliant1", nullptr},
    {"NPCA_Compliant2Restrain", nullptr, 0, "NPCA_Compliant2Restrain", nullptr},
    {"NPCA_Restrained1", nullptr, 0, "NPCA_Restrained1", nullptr},
    {"NPCA_Restrained2", nullptr, 0, "NPCA_Restrained2", nullptr},
    {"NPCA_LeftJab", nullptr, 0, "NPCUA_LeftJab_SHA", nullptr},
    {"NPCA_DoorKick", nullptr, 0, "NPCA_StreetGDoorKick_DHA", nullptr},
    {"NPCSU_CallBackUpBroadWave", nullptr, 0, "NPC_CallBackUp_BroadWave_SHA", nullptr},
    {"NPCSU_CallBackUpSmallWave", nullptr, 0, "NPC_CallBackUp_SmallWave_SHA", nullptr},
    {"NPCSU_CallBackUpPoint", nullptr, 0, "NPC_CallBackUp_Point_SHA", nullptr},
};
// Row for row this follows kSHURows, since an action is known by its place in the table and must
// mean the same in each map. Only the two idles and the walk play other clips than there; the run
// keeps its _SHU clip. The real difference is the last column: nine rows carry overlay lists here,
// and none does in kSHURows. Of the two crouch idles only the first has one. The five moving rows,
// walk to right sidestep, have -1 in the third column and the others 0.
const AS::animactionmap kSHARows[kNumEnemyOwnActions] = {
    {"NPCSA_StreetGIdle1", nullptr, 0, "NPCA_StreetGIdle1_SHA", nullptr},
    {"NPCSA_StreetGIdle2", nullptr, 0, "NPCA_StreetGIdle2_SHA", nullptr},
    {"NPCSA_StreetGWalk", nullptr, -1, "NPCA_StreetGWalk_SHA", kSA_WalkOverlay},
    {"NPCSA_StreetGRun", nullptr, -1, "NPCA_StreetGRun_SHU", kSA_RunOverlay},
    {"NPCSA_StreetGBackWalk", nullptr, -1, "NPCA_StreetGBackWalk_SHA", kSA_BackWalkOverlay},
    {"NPCSA_StreetGSideStepLeft", nullptr, -1, "NPCA_StreetGSideStepLeft_SHA", kSA_SidestepOverlay},
    {"NPCSA_StreetGSideStepRight", nullptr, -1, "NPCA_StreetGSideStepRight_SHA", kSA_SidestepOverlay},
    {"NPCSA_StreetGLeftTurn", nullptr, 0, "NPC_SH_LeftTurn", nullptr},
    {"NPCSA_StreetGRightTurn", nullptr, 0, "NPC_SH_RightTurn", nullptr},
    {"NPCSA_StreetGCrouchIdle1", nullptr, 0, "NPCA_StreetGCrouchIdle1_SHA", kSA_CrouchOverlay},
    {"NPCSA_StreetGCrouchIdle2", nullptr, 0, "NPCA_StreetGCrouchIdle2_SHA", nullptr},
    {"NPCSA_StreetGCrouchToStand", nullptr, 0, "NPCA_StreetGCrouchToStand_SHA", nullptr},
    {"NPCSA_StreetGStandToCrouch", nullptr, 0, "NPCA_StreetGStandToCrouch_SHA", nullptr},
    {"NPCSA_StreetGCrouchReload", nullptr, 0, "NPCA_StreetGCrouchReload_SHA", nullptr},
    {"NPCSA_StreetGCrouchGetHit", nullptr, 0, "NPCA_StreetGCrouchGetHit_SHA", nullptr},
    {"NPCSA_StreetGCrouchGetHit2", nullptr, 0, "NPCA_StreetGCrouchGetHit2_SHA", nullptr},
    {"NPCSA_StreetGCrouchRollLeft", nullptr, 0, "NPCA_StreetGCrouchRollLeft_SHA", nullptr},
    {"NPCSA_StreetGCrouchRollRight", nullptr, 0, "NPCA_StreetGCrouchRollRight_SHA", nullptr},
    {"NPCSA_StreetGCPeekLeft", nullptr, 0, "NPCA_StreetGCPeekLeft_SHA", nullptr},
    {"NPCSA_StreetGCPeekLeftReturn", nullptr, 0, "NPCA_StreetGCPeekLeftReturn_SHA", nullptr},
    {"NPCSA_StreetGCPeekLeftIdle", nullptr, 0, "NPCA_StreetGCPeekLeftIdle_SHA", kSA_LeanLeftOverlay},
    {"NPCSA_StreetGCPeekRight", nullptr, 0, "NPCA_StreetGCPeekRight_SHA", nullptr},
    {"NPCSA_StreetGCPeekRightReturn", nullptr, 0, "NPCA_StreetGCPeekRightReturn_SHA", nullptr},
    {"NPCSA_StreetGCPeekRightIdle", nullptr, 0, "NPCA_StreetGCPeekRightIdle_SHA", kSA_LeanRightOverlay},
    {"NPCSA_StreetGGunReload", nullptr, 0, "NPCA_StreetGGunReload_SHA", nullptr},
    {"NPCSA_StreetGAim1", nullptr, 0, "NPCA_StreetGAim1_SHA", kSA_StandOverlay},
    {"NPCSA_StreetGInjuredChest", nullptr, 0, "NPCA_StreetGInjuredChest_SHA", nullptr},
    {"NPCSA_StreetGInjuredChestArmour", nullptr, 0, "NPC_DH_QuickHit1", nullptr},
    {"NPCSA_StreetGInjuredLeftArm", nullptr, 0, "NPCA_StreetGInjuredLeftArm_SHA", nullptr},
    {"NPCSA_StreetGInjuredLeftLeg", nullptr, 0, "NPCA_StreetGInjuredLeftLeg_SHA", nullptr},
    {"NPCSA_StreetGInjuredRightArm", nullptr, 0, "NPCA_StreetGInjuredRightArm_SHA", nullptr},
    {"NPCSA_StreetGInjuredRightLeg", nullptr, 0, "NPCA_StreetGInjuredRightLeg_SHA", nullptr},
    {"NPCA_PressAlarm", nullptr, 0, "NPCA_PressAlarm", nullptr},
    {"RANSACK1", nullptr, 0, "NPCUA_Ransack1", nullptr},
    {"RANSACK2", nullptr, 0, "NPCUA_Ransack2", nullptr},
    {"NPCA_Stand2Compliant", nullptr, 0, "NPCA_Stand2Compliant", nullptr},
    {"NPCA_Compliant2Stand", nullptr, 0, "NPCA_Compliant2Stand", nullptr},
    {"NPCA_Compliant1", nullptr, 0, "NPCA_Compliant1", nullptr},
    {"NPCA_Compliant2Restrain", nullptr, 0, "NPCA_Compliant2Restrain", nullptr},
    {"NPCA_Restrained1", nullptr, 0, "NPCA_Restrained1", nullptr},
    {"NPCA_Restrained2", nullptr, 0, "NPCA_Restrained2", nullptr},
    {"NPCA_LeftJab", nullptr, 0, "NPCUA_LeftJab_SHA", nullptr},
    {"NPCA_DoorKick", nullptr, 0, "NPCA_StreetGDoorKick_DHA", nullptr},
    {"NPCSA_CallBackUpBroadWave", nullptr, 0, "NPC_CallBackUp_BroadWave_SHA", nullptr},
    {"NPCSA_CallBackUpSmallWave", nullptr, 0, "NPC_CallBackUp_SmallWave_SHA", nullptr},
    {"NPCSA_CallBackUpPoint", nullptr, 0, "NPC_CallBackUp_Point_SHA", nullptr},
};
// The double-handed rows for an enemy that is not aware, in the same order as the single-handed
// ones. Not every clip is a double-handed one: the two idles play the _SHU clips and the two
// crouch rolls the _SHA clips, so a clip's suffix does not tell which table it is used from. The
// back walk and both sidesteps carry overlay lists even in this unaware table, whereas the walk,
// run, crouch, lean and aim rows have none.
const AS::animactionmap kDHURows[kNumEnemyOwnActions] = {
    {"NPCDU_StreetGIdle1", nullptr, 0, "NPCA_StreetGIdle1_SHU", nullptr},
    {"NPCDU_StreetGIdle2", nullptr, 0, "NPCA_StreetGIdle2_SHU", nullptr},
    {"NPCDU_StreetGWalk", nullptr, -1, "NPCA_StreetGWalk_DHU", nullptr},
    {"NPCDU_StreetGRun", nullptr, -1, "NPCA_StreetGRun_DHA", nullptr},
    {"NPCDU_StreetGBackWalk", nullptr, -1, "NPCA_StreetGBackWalk_DHA", kDA_BackWalkOverlay},
    {"NPCDU_StreetGSideStepLeft", nullptr, -1, "NPCA_StreetGSideStepLeft_DHA", kDA_SidestepOverlay},
    {"NPCDU_StreetGSideStepRight", nullptr, -1, "NPCA_StreetGSideStepRight_DHA", kDA_SidestepOverlay},
    {"NPCDU_StreetGLeftTurn", nullptr, 0, "NPC_DH_LeftTurn", nullptr},
    {"NPCDU_StreetGRightTurn", nullptr, 0, "NPC_DH_RightTurn", nullptr},
    {"NPCDU_StreetGCrouchIdle1", nullptr, 0, "NPCA_StreetGCrouchIdle1_DHA", nullptr},
    {"NPCDU_StreetGCrouchIdle2", nullptr, 0, "NPCA_StreetGCrouchIdle2_DHA", nullptr},
    {"NPCDU_StreetGCrouchToStand", nullptr, 0, "NPCA_StreetGCrouchToStand_DHA", nullptr},
    {"NPCDU_StreetGStandToCrouch", nullptr, 0, "NPCA_StreetGStandToCrouch_DHA", nullptr},
    {"NPCDU_StreetGCrouchReload", nullptr, 0, "NPCA_StreetGCrouchReload_DHA", nullptr},
    {"NPCDU_StreetGCrouchGetHit", nullptr, 0, "NPCA_StreetGCrouchGetHit_DHA", nullptr},
    {"NPCDU_StreetGCrouchGetHit2", nullptr, 0, "NPCA_StreetGCrouchGetHit2_DHA", nullptr},
    {"NPCDU_StreetGCrouchRollLeft", nullptr, 0, "NPCA_StreetGCrouchRollLeft_SHA", nullptr},
    {"NPCDU_StreetGCrouchRollRight", nullptr, 0, "NPCA_StreetGCrouchRollRight_SHA", nullptr},
    {"NPCDU_StreetGCPeekLeft", nullptr, 0, "NPCA_StreetGCPeekLeft_DHA", nullptr},
    {"NPCDU_StreetGCPeekLeftReturn", nullptr, 0, "NPCA_StreetGCPeekLeftReturn_DHA", nullptr},
    {"NPCDU_StreetGCPeekLeftIdle", nullptr, 0, "NPCA_StreetGCPeekLeftIdle_DHA", nullptr},
    {"NPCDU_StreetGCPeekRight", nullptr, 0, "NPCA_StreetGCPeekRight_DHA", nullptr},
    {"NPCDU_StreetGCPeekRightReturn", nullptr, 0, "NPCA_StreetGCPeekRightReturn_DHA", nullptr},
    {"NPCDU_StreetGCPeekRightIdle", nullptr, 0, "NPCA_StreetGCPeekRightIdle_DHA", nullptr},
    {"NPCDU_StreetGGunReload", nullptr, 0, "NPCA_StreetGGunReload_DHA", nullptr},
    {"NPCDU_StreetGAim1", nullptr, 0, "NPCA_StreetGAim1_DHA", nullptr},
    {"NPCDU_StreetGInjuredChest", nullptr, 0, "NPCA_StreetGInjuredChest_DHA", nullptr},
    {"NPCDU_StreetGInjuredChestArmour", nullptr, 0, "NPC_DH_QuickHit1", nullptr},
    {"NPCDU_StreetGInjuredLeftArm", nullptr, 0, "NPCA_StreetGInjuredLeftArm_DHA", nullptr},
    {"NPCDU_StreetGInjuredLeftLeg", nullptr, 0, "NPCA_StreetGInjuredLeftLeg_DHA", nullptr},
    {"NPCDU_StreetGInjuredRightArm", nullptr, 0, "NPCA_StreetGInjuredRightArm_DHA", nullptr},
    {"NPCDU_StreetGInjuredRightLeg", nullptr, 0, "NPCA_StreetGInjuredRightLeg_DHA", nullptr},
    {"NPCA_PressAlarm", nullptr, 0, "NPCA_PressAlarm", nullptr},
    {"RANSACK1", nullptr, -1, "NPCUA_Ransack1", nullptr},
    {"RANSACK2", nullptr, 0, "NPCUA_Ransack2", nullptr},
    {"NPCA_Stand2Compliant", nullptr, 0, "NPCA_Stand2Compliant", nullptr},
    {"NPCA_Compliant2Stand", nullptr, 0, "NPCA_Compliant2Stand", nullptr},
    {"NPCA_Compliant1", nullptr, 0, "NPCA_Compliant1", nullptr},
    {"NPCA_Compliant2Restrain", nullptr, 0, "NPCA_Compliant2Restrain", nullptr},
    {"NPCA_Restrained1", nullptr, 0, "NPCA_Restrained1", nullptr},
    {"NPCA_Restrained2", nullptr, 0, "NPCA_Restrained2", nullptr},
    {"NPCA_LeftJab", nullptr, 0, "NPCUA_LeftJab_DHA", nullptr},
    {"NPCA_DoorKick", nullptr, 0, "NPCA_StreetGDoorKick_DHA", nullptr},
    {"NPCDU_CallBackUpBroadWave", nullptr, 0, "NPC_CallBackUp_BroadWave_DHA", nullptr},
    {"NPCDU_CallBackUpSmallWave", nullptr, 0, "NPC_CallBackUp_SmallWave_DHA", nullptr},
    {"NPCDU_CallBackUpPoint", nullptr, 0, "NPC_CallBackUp_Point_DHA", nullptr},
};
// Both idles play the aiming clip NPCA_StreetGAim1_DHA, so an aware enemy with a long gun stands
// with it raised. Only the aim row itself carries kDA_StandOverlay, though: the idles look the
// same but are actions 85 and 86, which IsBodyInOverlayFirePosition does not accept, while the aim
// row is 110. The walk plays the stealth clip under the ordinary walking overlay, and the crouch
// rolls are again the _SHA clips.
const AS::animactionmap kDHARows[kNumEnemyOwnActions] = {
    {"NPCDA_StreetGIdle1", nullptr, 0, "NPCA_StreetGAim1_DHA", nullptr},
    {"NPCDA_StreetGIdle2", nullptr, 0, "NPCA_StreetGAim1_DHA", nullptr},
    {"NPCDA_StreetGWalk", nullptr, -1, "NPCA_StreetGStealthForward_DHA", kDA_WalkOverlay},
    {"NPCDA_StreetGRun", nullptr, -1, "NPCA_StreetGRun_DHA", kDA_RunOverlay},
    {"NPCDA_StreetGBackWalk", nullptr, -1, "NPCA_StreetGBackWalk_DHA", kDA_BackWalkOverlay},
    {"NPCDA_StreetGSideStepLeft", nullptr, -1, "NPCA_StreetGSideStepLeft_DHA", kDA_SidestepOverlay},
    {"NPCDA_StreetGSideStepRight", nullptr, -1, "NPCA_StreetGSideStepRight_DHA", kDA_SidestepOverlay},
    {"NPCDA_StreetGLeftTurn", nullptr, 0, "NPC_DH_LeftTurn", nullptr},
    {"NPCDA_StreetGRightTurn", nullptr, 0, "NPC_DH_RightTurn", nullptr},
    {"NPCDA_StreetGCrouchIdle1", nullptr, 0, "NPCA_StreetGCrouchIdle1_DHA", kDA_CrouchOverlay},
    {"NPCDA_StreetGCrouchIdle2", nullptr, 0, "NPCA_StreetGCrouchIdle2_DHA", nullptr},
    {"NPCDA_StreetGCrouchToStand", nullptr, 0, "NPCA_StreetGCrouchToStand_DHA", nullptr},
    {"NPCDA_StreetGStandToCrouch", nullptr, 0, "NPCA_StreetGStandToCrouch_DHA", nullptr},
    {"NPCDA_StreetGCrouchReload", nullptr, 0, "NPCA_StreetGCrouchReload_DHA", nullptr},
    {"NPCDA_StreetGCrouchGetHit", nullptr, 0, "NPCA_StreetGCrouchGetHit_DHA", nullptr},
    {"NPCDA_StreetGCrouchGetHit2", nullptr, 0, "NPCA_StreetGCrouchGetHit2_DHA", nullptr},
    {"NPCDA_StreetGCrouchRollLeft", nullptr, 0, "NPCA_StreetGCrouchRollLeft_SHA", nullptr},
    {"NPCDA_StreetGCrouchRollRight", nullptr, 0, "NPCA_StreetGCrouchRollRight_SHA", nullptr},
    {"NPCDA_StreetGCPeekLeft", nullptr, 0, "NPCA_StreetGCPeekLeft_DHA", nullptr},
    {"NPCDA_StreetGCPeekLeftReturn", nullptr, 0, "NPCA_StreetGCPeekLeftReturn_DHA", nullptr},
    {"NPCDA_StreetGCPeekLeftIdle", nullptr, 0, "NPCA_StreetGCPeekLeftIdle_DHA", kDA_LeanLeftOverlay},
    {"NPCDA_StreetGCPeekRight", nullptr, 0, "NPCA_StreetGCPeekRight_DHA", nullptr},
    {"NPCDA_StreetGCPeekRightReturn", nullptr, 0, "NPCA_StreetGCPeekRightReturn_DHA", nullptr},
    {"NPCDA_StreetGCPeekRightIdle", nullptr, 0, "NPCA_StreetGCPeekRightIdle_DHA", kDA_LeanRightOverlay},
    {"NPCDA_StreetGGunReload", nullptr, 0, "NPCA_StreetGGunReload_DHA", nullptr},
    {"NPCDA_StreetGAim1", nullptr, 0, "NPCA_StreetGAim1_DHA", kDA_StandOverlay},
    {"NPCDA_StreetGInjuredChest", nullptr, 0, "NPCA_StreetGInjuredChest_DHA", nullptr},
    {"NPCDA_StreetGInjuredChestArmour", nullptr, 0, "NPC_DH_QuickHit1", nullptr},
    {"NPCDA_StreetGInjuredLeftArm", nullptr, 0, "NPCA_StreetGInjuredLeftArm_DHA", nullptr},
    {"NPCDA_StreetGInjuredLeftLeg", nullptr, 0, "NPCA_StreetGInjuredLeftLeg_DHA", nullptr},
    {"NPCDA_StreetGInjuredRightArm", nullptr, 0, "NPCA_StreetGInjuredRightArm_DHA", nullptr},
    {"NPCDA_StreetGInjuredRightLeg", nullptr, 0, "NPCA_StreetGInjuredRightLeg_DHA", nullptr},
    {"NPCA_PressAlarm", nullptr, 0, "NPCA_PressAlarm", nullptr},
    {"RANSACK1", nullptr, 0, "NPCUA_Ransack1", nullptr},
    {"RANSACK2", nullptr, 0, "NPCUA_Ransack2", nullptr},
    {"NPCA_Stand2Compliant", nullptr, 0, "NPCA_Stand2Compliant", nullptr},
    {"NPCA_Compliant2Stand", nullptr, 0, "NPCA_Compliant2Stand", nullptr},
    {"NPCA_Compliant1", nullptr, 0, "NPCA_Compliant1", nullptr},
    {"NPCA_Compliant2Restrain", nullptr, 0, "NPCA_Compliant2Restrain", nullptr},
    {"NPCA_Restrained1", nullptr, 0, "NPCA_Restrained1", nullptr},
    {"NPCA_Restrained2", nullptr, 0, "NPCA_Restrained2", nullptr},
    {"NPCA_LeftJab", nullptr, 0, "NPCUA_LeftJab_DHA", nullptr},
    {"NPCA_DoorKick", nullptr, 0, "NPCA_StreetGDoorKick_DHA", nullptr},
    {"NPCDA_CallBackUpBroadWave", nullptr, 0, "NPC_CallBackUp_BroadWave_DHA", nullptr},
    {"NPCDA_CallBackUpSmallWave", nullptr, 0, "NPC_CallBackUp_SmallWave_DHA", nullptr},
    {"NPCDA_CallBackUpPoint", nullptr, 0, "NPC_CallBackUp_Point_DHA", nullptr},
};

using Map = std::array<AS::animactionmap, kNumEnemyActions>;

// Builds one full map from the common rows and one of the tables above. The parameter is a
// reference to an array of exactly kNumEnemyOwnActions rows, not a pointer, so a table of another
// size is refused by the compiler and the second loop cannot run past its end.
Map Join(const AS::animactionmap (&own)[kNumEnemyOwnActions]) {
    // The braces zero every row first. The two loops then overwrite all of them, because
    // kNumNPCCommonActions and kNumEnemyOwnActions add up to kNumEnemyActions by definition.
    Map m{};
    // The common rows go in front and keep their own index, so a common action has the same number
    // in the enemy's maps as in NPCCommonActions. This runs while the program's globals are being
    // set up, so NPCCommonActions has to hold its rows by then; a table made only of constants
    // does.
    for (int i = 0; i < kNumNPCCommonActions; ++i) m[static_cast<std::size_t>(i)] = NPCCommonActions[i];
    // An own row lands 85 places further on. Row 2, the walk, becomes action 87, row 9, the first
    // crouch idle, 94, and row 25, the aim, 110. Code that compares animation numbers, such as
    // IsBodyInOverlayFirePosition, relies on these sums, so inserting an own row in the middle or
    // growing the common table moves every number behind it.
    for (int i = 0; i < kNumEnemyOwnActions; ++i) m[static_cast<std::size_t>(kNumNPCCommonActions + i)] = own[i];
    // The map is handed back by value, but its rows hold only pointers to names and overlay lists.
    // Those are string literals and arrays at file level, which last as long as the program, so
    // the copied rows stay valid.
    return m;
}

// The map is built on the first call and kept, so that its address can be given out for good.
// Returning it by value would leave the pointers at the end of the file aimed at a temporary that
// is already gone.
const Map& SHU() {
    // A static local is initialised once only, so later calls skip the join and return the same
    // array. It must stay static, because the caller keeps a pointer into it.
    static const Map m = Join(kSHURows);
    return m;
}
// Each map needs a function of its own, because the static inside belongs to that function. One
// shared function taking the table as an argument would keep whichever map was asked for first and
// return it for all four.
const Map& SHA() {
    static const Map m = Join(kSHARows);
    return m;
}
// Same arrangement for the double-handed unaware rows; the common part is copied again, so each of
// the four maps is complete in itself and can be indexed without knowing where the common rows
// end.
const Map& DHU() {
    static const Map m = Join(kDHURows);
    return m;
}
// The map is const like the other three, so a row cannot be changed for one enemy: all enemies
// that use this map read the same rows.
const Map& DHA() {
    static const Map m = Join(kDHARows);
    return m;
}

} // namespace

// Calling the function here builds the map during start-up. The pointer is null until this line
// has run, so a global in another source file must not read it from its own initialiser, as the
// order between files is not fixed.
const ENTITYanimatedsentient::animactionmap* const SingleHandedUnaware = SHU().data();
// An action number indexes the pointer directly: SingleHandedAware[87] is the walk from
// kSHARows[2], with kSA_WalkOverlay as its list, while SingleHandedUnaware[87] is the walk from
// kSHURows[2] with no list. Moving between the unaware and aware maps therefore keeps the action
// number and changes only what it plays.
const ENTITYanimatedsentient::animactionmap* const SingleHandedAware = SHA().data();
// The pointer carries no length. The valid indices are 0 to kNumEnemyActions - 1, and no closing
// row marks the end, so a loop over a map has to use that constant.
const ENTITYanimatedsentient::animactionmap* const DoubleHandedUnaware = DHU().data();
// Both the pointer and the rows behind it are const: another map is chosen by using one of the
// other three pointers, not by assigning to this one. None of them owns its rows, so they must
// never be freed.
const ENTITYanimatedsentient::animactionmap* const DoubleHandedAware = DHA().data();
