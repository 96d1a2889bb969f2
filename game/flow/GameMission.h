// What the game object does with the mission entities until the flow's
// states and modes take it over: settling the objectives when the mission
// ends (the least normal play) and showing the props of a competitive mode.
// The restart records are the game's own (Game::CollectRestartInfo,
// Game::MissionSaveDataCheck).
#pragma once

namespace GameMission {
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
