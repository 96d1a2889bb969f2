/*
 * Answers the HUD widgets' recurring questions about the world, the game info, the camera and the
 * active weapon. Where the world, the game info or the player is absent, the lookups give a
 * neutral value (0, 1, null or a default reading), so a widget can call them before those exist.
 * Nothing is cached between calls; the phase of the ammunition pulse belongs to the caller.
 */
#include "hud/HudWidgetSupport.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "FrontEnd/GameInfo.h"
#include "game/player/Player.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"
#include "world/SceneView.h"
#include "world/World.h"

namespace HudWidgets {

bool TraceOn() {
    return platform::TraceOn("hud");
}

void Trace(const char* format, ...) {
    if (!TraceOn()) return;
    char line[256];
    va_list args;
    va_start(args, format);
    // A longer line is cut to 255 characters and still ends in a null.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    scePrintf("hud: %s\n", line);
}

unsigned WorldFlags() {
    return theWorld ? theWorld->flags : 0u;
}

int LocalPlayers(bool coopAsOne) {
    if (!pGameInfo) return 1;
    if (coopAsOne && pGameInfo->GameType == 1) return 1;
    return int(pGameInfo->HighestPlayerIndex) + 1;
}

Entity* FindEntity(int id) {
    return id == -1 || !theWorld ? nullptr : theWorld->GetEntityFromWorld(id);
}

WorldCamera* PlayerCamera(ENTITYVEXAPlayer* player) {
    if (!player) return nullptr;
    // cameraId wins whenever it is set; CameraID is the fallback for -1. The cast then gives null
    // for an entity that is not a camera.
    const int camera = player->cameraId != -1 ? player->cameraId : player->CameraID;
    return dynamic_cast<WorldCamera*>(FindEntity(camera));
}

MathLib::Vec4f AmmoPulse(float& phase, float dt, int ammo, int third) {
    // A magazine under three rounds has no third: only an empty one pulses,
    // as an empty magazine of three would (f = 1.1).
    const float f = third > 0 ? float(third - ammo + 1) / float(third) : 1.1f;
    phase = std::fmod(phase + dt * (f + 0.25f) * 20.0f, 6.2831855f);
    const float s = MathLib::TableSin(phase);
    // With third 10 and ammo 4, f is 0.7, the phase gains 19 radians per unit of dt and k peaks at
    // 2 × 1.7 × 0.25 = 0.85, leaving green and blue at 0.15.
    const float k = (s + 1.0f) * (f + 1.0f) * 0.25f;
    return MathLib::Vec4f{1.0f, 1.0f - k, 1.0f - k, 1.0f};
}

int ClampToInt(float value, int low, int high) {
    if (!(value >= float(low))) return low;
    if (value >= float(high)) return high;
    // Both bounds are tested before the cast because converting an out-of-range float to int is
    // undefined.
    return int(value);
}

} // namespace HudWidgets

namespace HudWidgets {

WeaponReading (*weaponReadingHook)(ENTITYVEXAPlayer* player) = nullptr;

WeaponReading ReadWeapon(ENTITYVEXAPlayer* player) {
    // The hook is asked before the null test, so it also answers for a null player.
    if (weaponReadingHook) return weaponReadingHook(player);
    WeaponReading r;
    if (!player) return r;
    PlayerWeapon& weapon = player->Inventory.GetActiveWeapon();
    r.profile = weapon.GetProfile();
    r.ammoLeft = weapon.GetAmmoLeft();
    r.ammoMax = weapon.GetAmmoMax();
    r.minZoom = weapon.GetMinZoom();
    r.maxZoom = weapon.GetMaxZoom();
    r.grenades = player->Inventory.GetGrenades().GetCount();
    r.equipment = player->Inventory.GetEquipment().GetActiveType();
    return r;
}

} // namespace HudWidgets
