// The front end's weapon and grenade models and names, by weapon and grenade
// index, as the loadout screens and the upgrade screen show them.
#pragma once

#include <cstdint>

struct LoadoutModelRecord {
    const char* model;
    float scale;
    float height;
    std::uint32_t name;
};

inline constexpr LoadoutModelRecord LoadoutWeaponRecords[5] = {
    {"WEAPONS\\FrontEnd\\VEXA-tranquiliser.AMF", 0.175f, -1.0f, 1319541290u},
    {"WEAPONS\\FrontEnd\\VEXA-HKG36C.AMF", 0.125f, -1.0f, 1319541289u},
    {"WEAPONS\\FrontEnd\\VEXA-Spas12.AMF", 0.15f, -1.0f, 1319541288u},
    {"WEAPONS\\FrontEnd\\VEXA-WA2000.AMF", 0.125f, -1.0f, 1319541295u},
    {"WEAPONS\\FrontEnd\\VEXA-HKPDW.AMF", 0.2f, -1.0f, 1319541294u},
};

inline constexpr LoadoutModelRecord LoadoutGrenadeRecords[6] = {
    {"WEAPONS\\FrontEnd\\VEXA-Grenade-Concussion.AMF", 0.5f, -1.0f, 206554261u},
    {"WEAPONS\\FrontEnd\\VEXA-Grenade-Emp.AMF", 0.35f, -1.0f, 206554262u},
    {"WEAPONS\\FrontEnd\\VEXA-Grenade-Smoke.AMF", 0.35f, -1.0f, 206554263u},
    {"WEAPONS\\FrontEnd\\VEXA-Grenade-Teargas.AMF", 0.35f, -1.0f, 206554256u},
    {"WEAPONS\\FrontEnd\\VEXA-Grenade-Flashbang.AMF", 0.5f, -1.0f, 206554257u},
    {"WEAPONS\\FrontEnd\\VEXA-Grenade-Breaching-charge-lo.AMF", 0.2f, -1.0f, 206554258u},
};
