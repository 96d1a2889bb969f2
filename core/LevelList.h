// Level kinds and the development level switches. The level list and the
// debug level select build on these; until they exist every level is a
// single-player level and no development flag file is present.
#pragma once

bool IsCoopLevel(const char* levelName);
bool IsDeathMatchLevel(const char* levelName);
bool IsSinglePlayerLevel(const char* levelName);

// Development flag files ("D:\UseOldFrontend.txt", "D:\UseAnyLevel.txt").
bool UseOldFrontend();
bool UseAnyLevel();

// Shows a notice while the level loads.
void LevelSelectedText(const char* text);

// Deathmatch set-up: the game type, then the number of players.
void GameSelection();
int PlayerNumberSelection();
