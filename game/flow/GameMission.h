// What the game object does with the mission entities (least form until the
// game's states exist): the restart record's counter and objective records,
// giving a restarted level its objectives back, settling the objectives
// when the mission ends, and showing the props of a competitive mode.
#pragma once

class RESTART_INFO;

namespace GameMission {
// Objective records kept in a restart record: 6 mandatory, 4 optional.
constexpr int kMandatoryRecords = 6;
constexpr int kOptionalRecords = 4;

// Writes the counter's value (9999 without a counter) and the objective
// records (text index, status, trigger bits and the masks of the lists in
// the order activation, deactivation, completion, failure; unused records
// hold text index -1) into the record.
void CollectObjectivesAndCounter(RESTART_INFO& info);
// The objectives whose text index a record holds take its status, trigger
// bits and list flags back.
void RestoreObjectives(const RESTART_INFO& info);
// The restart record a level starting now was restarted from: player 1's
// first record when it names a checkpoint, else the second, else null.
const RESTART_INFO* CurrentRestartRecord();
// Normal play: the mission fails on world flag 0x400 or a mandatory
// objective at status 3, and is complete on world flag 0x200; either settles
// every objective not inactive once. True once the mission has ended.
bool NormalPlayRules(bool alreadyEnded);
// A competitive game's props: pickups and health points (types 2-7).
void EnableGrenadePickups();
void EnableHealthPoints();
// What a competitive type shows at its first frame: 5 the briefcase, 6 the
// start hill, 7 every flag (made operable).
void ShowModeProps(int gameType);
} // namespace GameMission
