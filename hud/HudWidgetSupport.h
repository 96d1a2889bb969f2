// What the player HUD's widgets share: the hud trace, the world's flags and
// frame step, the number of local players, the sine pulse of the ammunition
// panels and float-to-int readings kept in range.
#pragma once

#include "Components/MathLib/vector.h"

class Entity;
class ENTITYVEXAPlayer;
class WorldCamera;

namespace HudWidgets {

bool TraceOn();
// Prints "hud: " and the line on tty0 when the hud channel is on.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The world's flags, 0 without a world.
unsigned WorldFlags();
// The local players: 1 without a game-info store, else its highest player
// index + 1. With coopAsOne, the co-op game type counts as 1.
int LocalPlayers(bool coopAsOne);
// The entity of an id, null for -1 or without a world.
Entity* FindEntity(int id);
// The player's camera entity (its camera id), null when there is none.
WorldCamera* PlayerCamera(ENTITYVEXAPlayer* player);
// The panel pulse towards red: advances the phase and gives the tint.
MathLib::Vec4f AmmoPulse(float& phase, float dt, int ammo, int third);
// Truncates toward zero, kept within [low, high] (NaN reads low).
int ClampToInt(float value, int low, int high);

} // namespace HudWidgets

namespace HudWidgets {

// What the weapon widgets read of the player's inventory. A missing weapon,
// grenade pouch or equipment reads 0 rounds, 0 maximum, profile 0, 0
// grenades, equipment -1.
struct WeaponReading {
    int ammoLeft = 0;
    int ammoMax = 0;
    int profile = 0;
    int scopeStep = 0;
    float minZoom = 0.0f;
    float maxZoom = 0.0f;
    int grenades = 0;
    int equipment = -1;
};
WeaponReading ReadWeapon(ENTITYVEXAPlayer* player);
// Tests: when set, answers ReadWeapon.
extern WeaponReading (*weaponReadingHook)(ENTITYVEXAPlayer* player);

} // namespace HudWidgets
