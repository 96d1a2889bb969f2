// The agents' four action maps, built once from the 76 rows and the suffix
// each map gives a row's suffix group, with the shared transition lists and
// the dynamic maps' firing overlays.
#include <array>
#include <string>

#include "game/agents/BrondelAgent.h"

namespace {
using AgentMapRow = ENTITYanimatedsentient::animactionmap;
using AgentMapTransition = ENTITYanimatedsentient::animactiontransitionmap;
using AgentMapSecondary = ENTITYanimatedsentient::animsecondarymap;

// Source form of one map row. The clip name is base plus the suffix that group selects, so a
// single definition serves all four maps.
struct AgentAnimRowDef {
    const char* action;
    const char* base;
    char group;
    int iterations;
};

// A row's position is its action index: the transition lists, the switch and the overlay test in
// AgentAnimMapStore all use these numbers. Inserting or moving a row means changing them too. Each
// slot needs an entry, because a missing one would leave base null and break the string built from
// it.
const AgentAnimRowDef kAgentAnimRowDefs[kAgentAnimRows] = {
    {"BAMA_AIMHIGHIDLE", "SA_AimHighIdle", 'B', -1},
    {"BAMA_AIMIDLE", "SA_AimIdle", 'B', -1},
    {"BAMA_AIMLOWIDLE", "SA_AimLowIdle", 'B', -1},
    {"BAMA_CROUCHAIMHIGHIDLE", "SA_CrouchAimHighIdle", 'B', 0},
    {"BAMA_CROUCHAIMIDLE", "SA_CrouchAimIdle", 'B', 0},
    {"BAMA_CROUCHAIMLOWIDLE", "SA_CrouchAimLowIdle", 'B', 0},
    {"BAMA_STANDIDLE1", "SA_StandIdle1", 'A', -1},
    {"BAMA_STANDIDLE2", "SA_StandIdle2", 'A', -1},
    {"BAMA_STANDIDLE3", "SA_StandIdle3", 'A', -1},
    {"BAMA_CROUCHIDLE1", "SA_CrouchIdle1", 'A', -1},
    {"BAMA_RUN", "SA_Run", 'A', -1},
    {"BAMA_JOG", "SA_Jog", 'A', -1},
    {"BAMA_WALK", "SA_Walk", 'A', -1},
    {"BAMA_BACKWALK", "SA_BackWalk", 'A', -1},
    {"BAMA_SIDEBACKWALK", "SA_SideBackWalk", 'A', -1},
    {"BAMA_SIDESTEPLEFT", "SA_SideStepLeft", 'A', 0},
    {"BAMA_SIDESTEPRIGHT", "SA_SideStepRight", 'A', 0},
    {"BAMA_SHUFFLEFORWARD", "SA_ShuffleForward", 'A', -1},
    {"BAMA_SHUFFLEBACK", "SA_ShuffleBack", 'A', -1},
    {"BAMA_SHUFFLELEFT", "SA_ShuffleLeft", 'A', -1},
    {"BAMA_SHUFFLERIGHT", "SA_ShuffleRight", 'A', -1},
    {"BAMA_LEANLEFT", "SA_LeanLeft", 'A', 0},
    {"BAMA_LEANRIGHT", "SA_LeanRight", 'A', 0},
    {"BAMA_CROUCHLEANLEFT", "SA_CrouchLeanLeft", 'A', 0},
    {"BAMA_CROUCHLEANRIGHT", "SA_CrouchLeanRight", 'A', 0},
    {"BAMA_RELOAD", "SA_Reload", 'B', 0},
    {"BAMA_CROUCHRELOAD", "SA_CrouchReload", 'B', 0},
    {"BAMA_TURNLEFT", "SA_TurnLeft", 'B', 0},
    {"BAMA_TURNRIGHT", "SA_TurnRight", 'B', 0},
    {"BAMA_MASKON", "SA_MaskOn", 'C', 0},
    {"BAMA_MASKOFF", "SA_MaskOff", 'C', 0},
    {"BAMA_LIGHTSTICK", "SA_LightStick", 'C', 0},
    {"BAMA_FLASHBANGCOVER", "SA_FlashBangCover", 'B', 0},
    {"BAMA_RESTRAIN", "SA_Restrain", 'E', 0},
    {"BAMA_VEXADEATH1", "SA_VexaDeath1", 'B', 0},
    {"BAMA_VEXADEATH2", "SA_VexaDeath2", 'B', 0},
    {"BAMA_VEXADEATH3", "SA_VexaDeath3", 'B', 0},
    {"BAMA_STAND2CROUCH", "SA_Stand2Crouch", 'A', 0},
    {"BAMA_CROUCH2STAND", "SA_Crouch2Stand", 'A', 0},
    {"BAMA_ENTERCLEARLEFT", "SA_EnterClearLeft", 'D', 0},
    {"BAMA_ENTERCLEARLEFTSTOP", "SA_EnterClearLeftStop", 'D', 0},
    {"BAMA_ENTERCLEARRIGHT", "SA_EnterClearRight", 'D', 0},
    {"BAMA_ENTERCLEARRIGHTSTOP", "SA_EnterClearRightStop", 'D', 0},
    {"BAMA_OPERATEENDSTEPLEFT", "SA_OperateEndStepLeft", 'N', 0},
    {"BAMA_OPERATEENDSTEPRIGHT", "SA_OperateEndStepRight", 'N', 0},
    {"BAMA_CRAWL", "SA_Crawl", 'N', -1},
    {"BAMA_CRAWLDEFUSE", "SA_CrawlDefuse", 'N', 0},
    {"BAMA_STANDCRAWL", "SA_StandCrawl", 'N', 0},
    {"BAMA_CRAWLSTAND", "SA_CrawlStand", 'N', 0},
    {"BAMA_PICKLOCKSTART", "SA_PickLockStart", 'N', 0},
    {"BAMA_PICKLOCKCYCLE", "SA_PickLockCycle", 'N', -1},
    {"BAMA_PICKLOCKEND", "SA_PickLockEnd", 'N', 0},
    {"BAMA_HACKDEVICESTART", "SA_HackDeviceStart", 'N', 0},
    {"BAMA_HACKDEVICECYCLE", "SA_HackDeviceCycle", 'N', -1},
    {"BAMA_HACKDEVICEEND", "SA_HackDeviceEnd", 'N', 0},
    {"BAMA_DEFUSECARPARKBOMBSTART", "SA_DefuseCarParkBombStart", 'N', 0},
    {"BAMA_DEFUSECARPARKBOMBCYCLE", "SA_DefuseCarParkBombCycle", 'N', -1},
    {"BAMA_DEFUSECARPARKBOMBEND", "SA_DefuseCarParkBombEnd", 'N', 0},
    {"BAMA_DEFUSEEMPBOMBSTART", "SA_DefuseEMPBombStart", 'N', 0},
    {"BAMA_DEFUSEEMPBOMBCYCLE", "SA_DefuseEMPBombCycle", 'N', -1},
    {"BAMA_DEFUSEEMPBOMBEND", "SA_DefuseEMPBombEnd", 'N', 0},
    {"BAMA_BREACHCOWERIDLE", "SA_BreachCowerIdle", 'G', -1},
    {"BAMA_BREACHSETIDLE", "SA_BreachSetIdle", 'F', -1},
    {"BAMA_BREACHSETCOWER", "SA_BreachSetCower", 'F', 0},
    {"BAMA_CHECKDOOR", "SA_CheckDoor", 'N', 0},
    {"BAMA_CHECKDOORLEFT", "SA_CheckDoorLeft", 'E', 0},
    {"BAMA_CHECKDOORRIGHT", "SA_CheckDoorRight", 'E', 0},
    {"BAMA_OPENDOORLEFT", "SA_OpenDoorLeft", 'E', 0},
    {"BAMA_OPENDOORRIGHT", "SA_OpenDoorRight", 'E', 0},
    {"BAMA_OPENDOORSTEPLEFT", "SA_OpenDoorStepLeft", 'E', 0},
    {"BAMA_CORNERSTEPLEFT", "SA_CornerStepLeft", 'B', 0},
    {"BAMA_CORNERSTEPLEFTIDLE", "SA_CornerStepLeftIdle", 'B', -1},
    {"BAMA_CORNERSTEPLEFTRETURN", "SA_CornerStepLeftReturn", 'B', 0},
    {"BAMA_CORNERSTEPRIGHT", "SA_CornerStepRight", 'B', 0},
    {"BAMA_CORNERSTEPRIGHTIDLE", "SA_CornerStepRightIdle", 'B', -1},
    {"BAMA_CORNERSTEPRIGHTRETURN", "SA_CornerStepRightReturn", 'B', 0},
};

// Suffix by group (A-G, N) and map (stealth single, stealth double,
// dynamic single, dynamic double).
const char* AgentAnimSuffix(char group, int map) {
    // Group B takes the dynamic suffixes even in the stealth maps, C and D ignore the stealth or
    // dynamic choice, and G uses a single suffix throughout.
    static const char* const kSuffix[7][4] = {
        {"_SS", "_SD", "_DS", "_DD"}, {"_DS", "_DD", "_DS", "_DD"}, {"_SS", "_SD", "_SS", "_SD"},
        {"_XS", "_XD", "_XS", "_XD"}, {"_SH", "_DH", "_SH", "_DH"}, {"_SM", "_DM", "_SM", "_DM"},
        {"_DF", "_DF", "_DF", "_DF"},
    };
    // Group N, like any letter outside A to G, gets no suffix, so its base is already the full
    // clip name. The map number isn't checked and must be 0 to 3.
    if (group >= 'A' && group <= 'G') return kSuffix[group - 'A'][map];
    return "";
}

// The first number of each entry is the row that can be moved to, and -1 ends the list. Each
// standing idle names the other two: row 6 lists 7 and 8.
const AgentMapTransition kStandIdle1Transition[] = {{7, 3, 0}, {8, 3, 0}, {-1, 0, 0}};
const AgentMapTransition kStandIdle2Transition[] = {{6, 3, 0}, {8, 3, 0}, {-1, 0, 0}};
const AgentMapTransition kStandIdle3Transition[] = {{6, 3, 0}, {7, 3, 0}, {-1, 0, 0}};
// Holds only the end marker, so row 9 gets an empty list where ordinary rows get a null pointer.
const AgentMapTransition kCrouchIdle1Transition[] = {{-1, 0, 0}};
// Both crouched leans lead back to row 9, the crouched idle.
const AgentMapTransition kCrouchLeanLeftTransition[] = {{9, 3, 0}, {-1, 0, 0}};
const AgentMapTransition kCrouchLeanRightTransition[] = {{9, 3, 0}, {-1, 0, 0}};

// The entry with -1 and a null name ends the list; code walking it must stop there, as no length
// is passed along.
const AgentMapSecondary kDynamicSingleSecAnimMap[] = {
    {0, "SA_SingleFire_DS", 0, 0.01f, 1.0f},
    {1, "SA_AutoFire_DS", 1, 0.01f, 0.01f},
    {2, "SA_ShotgunFire_DD", 1, 0.01f, 0.01f},
    {-1, nullptr, 0, 0.0f, 0.0f},
};
const AgentMapSecondary kDynamicDoubleSecAnimMap[] = {
    {0, "SA_SingleFire_DD", 0, 0.01f, 1.0f},
    {1, "SA_AutoFire_DD", 1, 0.01f, 0.01f},
    {2, "SA_ShotgunFire_DD", 1, 0.01f, 0.01f},
    {-1, nullptr, 0, 0.0f, 0.0f},
};

// Owns the clip names and the rows that point into them. Copying or moving a store would leave the
// new rows pointing at the old store's strings, so it is kept as one object in place. names is
// declared before rows, so it is also destroyed after them.
struct AgentAnimMapStore {
    std::array<std::array<std::string, kAgentAnimRows>, 4> names;
    std::array<std::array<AgentMapRow, kAgentAnimRows>, 4> rows;
    AgentAnimMapStore() {
        for (int m = 0; m < 4; ++m)
            for (int i = 0; i < kAgentAnimRows; ++i) {
                const AgentAnimRowDef& d = kAgentAnimRowDefs[i];
                // Row 10 in map 1 becomes SA_Run_SD, while row 1 in map 0 becomes SA_AimIdle_DS
                // through group B. The name must be finished before its c_str pointer is stored
                // below, since a later change could invalidate that pointer.
                names[static_cast<size_t>(m)][static_cast<size_t>(i)] = std::string(d.base) + AgentAnimSuffix(d.group, m);
                const AgentMapTransition* t = nullptr;
                // Only the idles and crouched leans have transition lists; the case numbers are
                // positions in kAgentAnimRowDefs.
                switch (i) {
                case 6: t = kStandIdle1Transition; break;
                case 7: t = kStandIdle2Transition; break;
                case 8: t = kStandIdle3Transition; break;
                case 9: t = kCrouchIdle1Transition; break;
                case 23: t = kCrouchLeanLeftTransition; break;
                case 24: t = kCrouchLeanRightTransition; break;
                default: break;
                }
                const bool dynamic = m >= 2;
                // Firing overlays go to the three standing aim idles, the level crouched aim idle
                // and the crouched idle, and only in maps 2 and 3. Row 1 in map 0 has none, in map
                // 2 it has the single list and in map 3 the double one.
                const bool overlay = dynamic && (i == 0 || i == 1 || i == 2 || i == 4 || i == 9);
                const AgentMapSecondary* sec = overlay ? (m == 3 ? kDynamicDoubleSecAnimMap : kDynamicSingleSecAnimMap) : nullptr;
                rows[static_cast<size_t>(m)][static_cast<size_t>(i)] =
                    AgentMapRow{d.action, t, d.iterations, names[static_cast<size_t>(m)][static_cast<size_t>(i)].c_str(), sec};
            }
    }
};

const AgentAnimMapStore& AgentAnimMaps() {
    // Built on the first call and kept until the program ends, so the row and name pointers handed
    // out stay valid between calls.
    static const AgentAnimMapStore store;
    return store;
}
} // namespace

// Points at the first of kAgentAnimRows rows. No end row is added, so callers must bound their
// index by that count. A map outside 0 to 3 gives null.
const ENTITYanimatedsentient::animactionmap* AgentAnimMap(int map) {
    if (map < 0 || map > 3) return nullptr;
    return AgentAnimMaps().rows[static_cast<size_t>(map)].data();
}

// Returns the same static lists that the dynamic rows refer to, without building the store.
const ENTITYanimatedsentient::animsecondarymap* AgentSecondaryMap(bool doubleHanded) {
    return doubleHanded ? kDynamicDoubleSecAnimMap : kDynamicSingleSecAnimMap;
}

// Gives the action name from the definitions, not the clip name, so it is the same for every map.
// An index out of range yields a printable word instead of null.
const char* BrondelAgent::DebugAnimName(int index) {
    if (index < 0 || index >= kAgentAnimRows) return "UNKNOWN";
    return kAgentAnimRowDefs[index].action;
}
