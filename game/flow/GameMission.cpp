/*
 * Reveals the entities a competitive mode needs by walking named world groups and clearing their
 * invisible flag. Each function hands a small visitor to the shared group walk, which passes on
 * just the members of the expected type. ShowModeProps picks the group from the game type and does
 * nothing for types other than 5, 6 and 7.
 */
#include "game/flow/GameMission.h"

#include "Components/EntityLibs/Operatable.h"
#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/Countdown.h"
#include "GameEntities/HEADERS/GenericObjective.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "GameEntities/HEADERS/MultiplayerProps.h"
#include "world/Util.h"
#include "world/World.h"
#include "world/WorldManagers.h"

namespace {
// Members of another class fail the cast and are skipped, and an empty group calls the visitor not
// at all.
template <class T, class Visit> void ForEachMissionMember(const char* group, Visit visit) {
    Util::WorldGroupEntitySearch search;
    for (Entity* e = search.NewSearch(group); e; e = search.Next())
        if (auto* t = dynamic_cast<T*>(e)) visit(t);
}
} // namespace

namespace GameMission {

void EnableGrenadePickups() {
    ForEachMissionMember<DM_GrenadePickup>("DM_GRENADES", [](DM_GrenadePickup* box) {
        box->RespawnCountdown = 0.0f;
        box->PickupsEnabled = true;
        box->flagsA &= ~ENTITY_INVISIBLE;
        MissionTrace("grenades %d: shown", box->id);
    });
}

void EnableHealthPoints() {
    ForEachMissionMember<DM_HealthPoint>("DM_HEALTH", [](DM_HealthPoint* station) {
        station->flagsA &= ~ENTITY_INVISIBLE;
        MissionTrace("health %d: shown", station->id);
    });
}

void ShowModeProps(int gameType) {
    if (gameType == 5) {
        ForEachMissionMember<HTB_Baby>("HTB_BABY", [](HTB_Baby* baby) {
            baby->flagsA &= ~ENTITY_INVISIBLE;
            MissionTrace("briefcase %d: shown", baby->id);
        });
    } else if (gameType == 6) {
        // The last member after the first whose StartHill is set, or the
        // first member when none is.
        KOTH_Hill* first = nullptr;
        KOTH_Hill* chosen = nullptr;
        bool startSeen = false;
        ForEachMissionMember<KOTH_Hill>("KOTH_HILL", [&](KOTH_Hill* hill) {
            if (!first) first = hill;
            // startSeen is tested before this hill can set it, so a flagged hill does not count as
            // its own successor. With four hills and the second flagged, chosen moves from the
            // second to the third to the fourth.
            if (startSeen) chosen = hill;
            if (hill->StartHill) startSeen = true;
            // Covers a flagged hill that is the last member, which would otherwise leave nothing
            // chosen.
            if (hill->StartHill && !chosen) chosen = hill;
        });
        if (!chosen) chosen = first;
        // Still null when the group holds no hill.
        if (chosen) {
            chosen->flagsA &= ~ENTITY_INVISIBLE;
            chosen->SetColour(-1);
            MissionTrace("hill %d: shown", chosen->id);
        }
    } else if (gameType == 7) {
        ForEachMissionMember<STF_Flag>("STF_FLAG", [](STF_Flag* flag) {
            flag->flagsA &= ~ENTITY_INVISIBLE;
            flag->flagsA |= ENTITY_OPERABLE;
            MissionTrace("flag %d: shown, owner %d", flag->id, flag->OwnerTeam);
        });
    }
}

} // namespace GameMission
