// The props of a competitive mode that the game shows at its first frame.
#pragma once

namespace GameMission {
// A competitive game's props: pickups and health points (types 2-7).
void EnableGrenadePickups();
void EnableHealthPoints();
// What a competitive type shows at its first frame: 5 the briefcase, 6 the
// start hill, 7 every flag (made operable).
void ShowModeProps(int gameType);
} // namespace GameMission
