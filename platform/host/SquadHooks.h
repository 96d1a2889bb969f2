// Two development-boot test hooks of the squad leader, read with the other
// BRONDELS_* settings (Settings.cpp):
// - BRONDELS_AREA_PROMPT=F[:C0,C1,C2,C3]: at level frame F the level router
//   offers the leader an area-event menu with these command words (decimal
//   or 0x hex; none given: four empty slots);
// - BRONDELS_LIFT_REQUEST=F:N: at level frame F map entity N asks the
//   leader to board its lift.
#pragma once

#include <vector>

namespace platform {

struct SquadHooks {
    long long areaPromptFrame = -1; // -1: unset
    std::vector<int> areaPromptCommands;
    long long liftRequestFrame = -1; // -1: unset
    int liftRequestEntity = -1;
};

// The hooks as read with the settings (tests may change them and restore
// them).
SquadHooks& GetSquadHooks();

} // namespace platform
