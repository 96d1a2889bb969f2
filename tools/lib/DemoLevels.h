// The demo levels' map files: "1-01" (two rooms, lights and triggers) and
// "1-02" (a version-5 map with records of every version, over two rooms).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/DemoRooms.h"
#include "tools/lib/EntWriter.h"

namespace tools {

// An info node of the given type at a point: a sphere of radius 100 whose
// centre the node's extra block also holds.
EntInfoNode SphereInfoNode(int type, EntVec at);

// One of an AI NPC's 13 level-designed effects: a priority and the index of
// one of the record's events (-1: none, an idle alerted enemy goes back to
// its AI).
struct EntEffect {
    int kind = 0;
    int script = 0;
};

// The AI NPC's map block: header, 13 effects, 5 options (grenade evasion,
// silent, unrestrainable, injured walk, falls on its back).
// The player's map data: its 32-byte block (the squad count, player 0,
// lateral, forward and yaw speeds 4, 4.55 and 170, the leader, two unused
// -1s), then, when `ids` is not empty, the block of squad member ids.
Bytes PlayerMapRecordData(std::uint32_t squadCount, const std::vector<std::uint32_t>& ids = {});
// The main player ("Mainplayer", instance "Player") at a point on the floor,
// facing +x or -x, with its data block: no squad, player 0, lateral, forward
// and yaw speeds 4, 4.55 and 170, the leader, and the two unused values -1.
EntEntity MainPlayer(float x, float z, bool facingPlusX, int version = 6);

Bytes AINPCBlock(const std::array<EntEffect, 13>& effects, const std::array<int, 5>& options = {1, 0, 0, 0, 0});
// The effects of an NPC with no events of its own.
std::array<EntEffect, 13> DefaultNPCEffects();
// An enemy's record data: the AI NPC's block, then the enemy's (header,
// alert by sound and by sight, default AI state, never complies, gang
// leader, passive when wounded).
Bytes EnemyNPCBlock(int defaultAIState, int neverComplies = 0, int gangLeader = 0, int passiveWhenWounded = 0,
                    const std::array<EntEffect, 13>& effects = DefaultNPCEffects());
// A civilian's record data: the AI NPC's block, then the civilian's
// (header, default AI state, ignores orders).
Bytes CivilianNPCBlock(int defaultAIState, int ignoresOrders = 0,
                       const std::array<EntEffect, 13>& effects = DefaultNPCEffects());

// The drug-gang enemy's model in 1-01: the kind's own model, armoured.
inline constexpr const char* kDemoArmouredDrugGangModel = "AnimSkins\\Enemies\\drugcartel1\\drugcartel1_Armour_M_A.AMF";

// The refusal lines of the demo's NPC sound list (list 4: the drug gang's
// row), in the levels' sounds.
inline constexpr const char* kDemoSoundListLines[4] = {
    "Dialogue\\Demo\\DrugGang_Refuse1.wav", "Dialogue\\Demo\\DrugGang_Refuse2.wav",
    "Dialogue\\Demo\\DrugGang_Refuse3.wav", "Dialogue\\Demo\\DrugGang_Refuse4.wav"};

// Level 1-03's radio line: the leader's control (speaker 0) speaks it 4 s
// into the level, so the HUD shows that speaker's portrait.
inline constexpr const char* kDemoLevel103RadioLine = "Speech\\Radio\\Demo03.wav";

// A door's record values (the door kinds' map data after the operable
// device's level): the values levels change, the rest as a plain door has
// them (no 90 set, no touch, no events, no devices).
struct DemoDoorValues {
    int startLocked = 0, startOpen = 0, operateOpens = 1, selectable = 1, hasPortal = 1;
    int breachable = 1, kickable = 1, pickable = 0, hackable = 0, npcOpenable = 1, clearable = 1, sliding = 0;
    float pickTime = 0.0f;
    unsigned kickStop = 0;
    int shutSound = -1, lockSound = -1; // fix-up string indices
    bool genericDoorSounds = false;    // a GenericDoor: its seven sound indices follow
    int firstKindSound = -1;           // index of the first of the seven (-1: none)
};
// The record data of a door kind: the operable device (reusable, operable),
// the door's 26 values, and for a GenericDoor its seven sound indices.
Bytes DemoDoorBlock(const DemoDoorValues& v);
// The sounds of 1-03's door, in the order its record's fix-ups give them:
// the seven GenericDoor sounds (push 1-3, kick 1-3, check), then shut and
// lock.
inline constexpr const char* kDemoDoorSounds[9] = {
    "Sfx\\Strat-specific\\GenericDoor\\door-push-01.wav", "Sfx\\Strat-specific\\GenericDoor\\door-push-02.wav",
    "Sfx\\Strat-specific\\GenericDoor\\door-push-03.wav", "Sfx\\Strat-specific\\GenericDoor\\door-kick-01.wav",
    "Sfx\\Strat-specific\\GenericDoor\\door-kick-02.wav", "Sfx\\Strat-specific\\GenericDoor\\door-kick-03.wav",
    "Sfx\\Strat-specific\\GenericDoor\\door-locked.wav",  "Sfx\\Strat-specific\\GenericDoor\\door-shut.wav",
    "Sfx\\Strat-specific\\GenericDoor\\door-lock.wav"};

// Level 1-01's NPCs in room 0 (A: a civilian near the player stand-in, a
// wounded civilian by the doorway) or room 1 (B: two street-gang enemies
// and an armoured drug-gang enemy on the ramp, facing the doorway).
std::vector<EntEntity> DemoLevel101NPCs(int room);

// Level 1-01's rooms: A (x 0-1000) and B (x 1000-2000) with a doorway.
DemoRoomLevel DemoLevel101Rooms();

EntMap DemoLevel101();
// Level 7-02 (mission logic, outside the disc chain): 1-01's rooms with the
// player, two checkpoints, two objectives, a counter, a timer, a teleport,
// the intro cutscene over the level, an ambient script, the copter, two
// cranes, a fuse box, two gas leaks and the dish, run by a timeline; and the
// sounds its records and scripts name.
EntMap DemoLevel702();
// 7-02's objectives' text numbers (A, then B) and their texts.
inline constexpr int kDemo702ObjectiveNumbers[2] = {10, 11};
std::vector<std::pair<std::uint32_t, std::string>> DemoLevel702Texts();
// The demo music's container (in 1-02's and 7-02's extras packages) and the
// control table it holds, which the levels' music managers name.
inline constexpr const char* kDemoMusicFile = "Music\\Demo Music.agc";
inline constexpr const char* kDemoMusicTable = "Music\\Demo Music";
// A music manager naming the table, and the script steps that play it.
void AddDemoMusicRecords(EntMap& m, float x, float z);
// The missions' music (MissionMusicContainer): the bank's file in the
// level's package, its table's name and its root note, for the bank 3-01,
// the hospital 2-01 and the co-op level 30-01.
struct MissionMusic {
    const char* file;
    const char* table;
    double root;
};
inline constexpr MissionMusic kBankMusic = {"Music\\Bank Music.agc", "Music\\Bank Music", 110.0};
inline constexpr MissionMusic kHospitalMusic = {"Music\\Hospital Music.agc", "Music\\Hospital Music", 98.0};
inline constexpr MissionMusic kCoopMusic = {"Music\\Coop Music.agc", "Music\\Coop Music", 123.47};
// The info node whose script plays a mission's music ("calm") a second
// after the level starts and then idles.
EntInfoNode MissionMusicStep(float x, float z);
// A music manager naming a mission's table, appended to the last layer, and
// its step node.
void AddMissionMusicRecords(EntMap& m, const MissionMusic& music, float x, float z);
std::vector<std::string> DemoLevel702Sounds();
// Level 1-03, outside the disc boot's chain ("-map 1-03"), from the same
// rooms: the player stand-in, a civilian that panics when stared at, the
// drug gang's NPC sound list, a looping animation player, a door in the
// doorway, a patrolling street-gang enemy, a drug-gang enemy sent through
// the door, an enemy that plays its combat points, and the combat points
// (a duck point behind each crate, two lean points, a type 6).
DemoRoomLevel DemoLevel103Rooms();
EntMap DemoLevel103();
// Level 1-04, the squad level ("-map 1-04"), from the same rooms: the
// leader (squad of two), the sniper and the tech agents behind it, a
// civilian, the door on the door rig in the doorway, a guard in room B,
// a duck point behind each crate, and a player box at room A's east end
// (x 800-1000) whose flag starts the tech's script (to the doorway's node,
// then five seconds' idle).
inline constexpr int kDemoSquadBoxFlag = 8;
// A team agent's record ("Sniper" for agent 0, "Tech" for 1) on the humanoid
// body, facing +x or -x: header, map value and an effect it never uses.
EntEntity DemoAgentRecord(int agent, float x, float z, bool facingPlusX);
// Makes the map's "Player" lead the map's "Sniper" and "Tech": its squad
// count and the list of their map indices.
void DemoLeadSquad(EntMap& m);
DemoRoomLevel DemoLevel104Rooms();
EntMap DemoLevel104();
// Level 1-02's rooms: the hall (x 0-1000, z 0-1000) that holds its map
// records, and an annex east of it (x 1000-2000) through a doorway. They give
// its collision file, portal file and geometry package; its map file keeps
// its own records (DemoLevel102).
DemoRoomLevel DemoLevel102Rooms();
EntMap DemoLevel102();
// Level 2-01 (the hospital): a reception (x 0-1000, z 0-1000) with the
// player stand-in facing east, a ward east of it (x 1000-2200) with beds,
// and a theatre south of the reception (z 1000-1800) with its table, each
// through a doorway. The rooms give its map file, collision file, portal
// file and geometry package.
DemoRoomLevel DemoLevel201Rooms();
// Level 3-01 (the bank): a lobby (x 0-1400, z 0-1000) with its counter and
// the player stand-in facing east, the vault east of it (x 1400-2400) with
// its strongboxes, and an office south of the lobby (z 1000-1900), each
// through a doorway; used as 2-01's rooms are.
DemoRoomLevel DemoLevel301Rooms();
// Level 3-01, the campaign's demo mission, on those rooms: the leader in the
// lobby with the sniper and the tech behind it; the gang leader ahead of it
// in the lobby facing away; a hostage in the vault facing its doorway; a second
// enemy in the office; a restart point in the vault's doorway (a player box
// there activates it); a player box in the vault that sets level flag 1.
// Objectives: A (mandatory, "secure the vault", completed by flag 1), B
// (mandatory, the hostage lives: failed when a friendly NPC dies), C
// (optional, completed when an enemy is arrested). A level script waits
// for flag 1 and, a second later, completes the mission. The gang leader's
// and the guard's scripts set their arrested and killed flags; a hidden
// objective keeps them in the restart records, and each is made by an info
// node only while both his flags are clear, so a continue from a record
// that holds him arrested or dead does not make him again. The restart
// points come before the leader in the map, so a continue places it on the
// current one.
inline constexpr int kDemo301VaultFlag = 1;
// The gang leader's flags, set by his own scripts when he is handcuffed or
// dies, and the number of the hidden objective that keeps them in the
// restart records, so a continue does not bring an arrested or dead gang
// leader back.
inline constexpr int kDemo301LeaderArrestedFlag = 2;
inline constexpr int kDemo301LeaderKilledFlag = 3;
inline constexpr int kDemo301LeaderRecordNumber = 24;
// The office guard's flags, set and kept the same way.
inline constexpr int kDemo301GuardArrestedFlag = 4;
inline constexpr int kDemo301GuardKilledFlag = 5;
inline constexpr int kDemo301ObjectiveNumbers[3] = {20, 21, 22};
EntMap DemoLevel301();
// 3-01's own texts: its objectives (the objectives' and restart points'
// notices are every level's, in the global table).
std::vector<std::pair<std::uint32_t, std::string>> DemoLevel301Texts();
// The co-op level 30-01's objective (number 23).
inline constexpr int kDemo3001ObjectiveNumber = 23;
std::vector<std::pair<std::uint32_t, std::string>> DemoLevel3001Texts();
// The text id the game prints for objective number n.
std::uint32_t DemoObjectiveTextId(int n);
// A "GenericObjective" record: text number, status at start, optional,
// the rules at success and failure, the completion list's level flags
// (every other list empty, thresholds 1) and the NPC condition (group,
// counter, rule; threshold 1).
std::vector<std::uint8_t> DemoObjectiveRecord(int text, int status, int optional, int onSuccess, int onFailure,
                                              const std::vector<int>& completeFlags, std::array<int, 3> npc);
// The same with all four level-flag lists, in the record's order:
// activation, completion, failure, deactivation.
std::vector<std::uint8_t> DemoObjectiveRecord(int text, int status, int optional, int onSuccess, int onFailure,
                                              const std::array<std::vector<int>, 4>& flagLists,
                                              std::array<int, 3> npc);

// Level 1-06, outside the disc chain ("-map 1-06"), on 1-01's two rooms:
// the player stand-in in room A; in the doorway a locked GenericDoor; in
// room B the blast doors, two linked airlock doors with a wheel each, a
// lift at the top with its doors closed carrying a civilian, the courtyard
// gate and its panel (whose start event operates the gate), a breaching
// charge on the far wall, and a timeline node that works them a step a
// second; behind the player in room A a second locked GenericDoor standing
// free, which stays locked.
EntMap DemoLevel106();
// The character-switch level: 1-01's two rooms with the player alone; a
// player box at the doorway (flag 5) makes a "MainPlayerSwitch" at room B's
// east end, and a player box in room B's north-east corner (flag 6) is its
// exit flag; a locked GenericDoor standing free in room B that a lock pick
// opens.
EntMap DemoLevel107();
// The sounds 1-06's entities load (a tone is written under each).
std::vector<std::string> DemoLevel106Sounds();

// Level 1-05, the devices level, outside the disc chain ("-map 1-05"), on
// 1-01's two rooms. Room A: the player stand-in; a reusable GenericButton
// whose operated event sends the train off; a HoldDownButton beside the
// player at eye height whose pressed and released events set and clear
// level flag 20; a RefineryControlConsole
// whose script sets level flag 21; a MotionDetectorMine on the player's
// path. Room B: a CctvJunctionBox; an EmpBomb (20 s) driving room B's lamp
// as its EmpLight; a GenericBomb; an UndergroundBomb (45 s); the train
// (2000 units a second for 2 s, shake 1) passing under the bridge. A
// timeline node works them a step a second.
EntMap DemoLevel105();
// The sounds 1-05's entities load (a tone is written under each).
std::vector<std::string> DemoLevel105Sounds();

} // namespace tools
