// A player's 4,096-byte profile through Game::MissionSaveDataCheck on a
// level with three objectives (mandatory and optional, with flag lists) and
// a countdown counter: the two restart records, whatever they hold, restore
// what they can (objective numbers outside the text table are skipped, a
// difficulty outside 0-2 is taken as 1). The seeds are profiles whose
// records Game::CollectRestartInfo filled.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/Countdown.h"
#include "GameEntities/HEADERS/GenericObjective.h"
#include "game/flow/Game.h"
#include "tests/fuzz/quiet_print.h"
#include "world/World.h"

namespace {

class RestartFuzzGame : public Game {
public:
    bool IsMultiplayer() const override { return false; }
};

struct RestartFuzzLevel {
    BrondelsWorld* world = nullptr;
    GenericObjective* objectives[3] = {};
    RestartFuzzGame* game = nullptr;
    RestartFuzzLevel() {
        std::FILE* silent = std::freopen("/dev/null", "w", stdout);
        (void)silent;
        if (!pGameInfo) new GameInfo;
        world = new BrondelsWorld;
        world->WorldStart();
        theWorld = world;
        const int numbers[3] = {10, 11, 379};
        for (int i = 0; i < 3; ++i) {
            auto* o = new GenericObjective;
            o->TextIndex = numbers[i];
            o->IsOptional = i == 1;
            o->Status = i;
            o->ActivateFlags = {1, 2};
            o->CompleteFlags = {3};
            world->AddEntityToWorld(o, 0);
            o->InitialiseEntityMembers();
            objectives[i] = o;
        }
        auto* counter = new CountdownCounter;
        world->AddEntityToWorld(counter, 0);
        counter->InitialiseEntityMembers();
        game = new RestartFuzzGame;
    }
};

RestartFuzzLevel& Level() {
    static RestartFuzzLevel level;
    return level;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    RestartFuzzLevel& level = Level();
    Save_Data& profile = *pGameInfo->ActiveProfile[0];
    std::memset(profile.Bytes(), 0, Save_Data::kSize);
    std::memcpy(profile.Bytes(), data, size < Save_Data::kSize ? size : Save_Data::kSize);
    pGameInfo->RestartType = size > 0 ? data[0] % 3 : 0;
    level.game->MissionSaveDataCheck();
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    RestartFuzzLevel& level = Level();
    Save_Data& profile = *pGameInfo->ActiveProfile[0];
    for (int variant = 0; variant < 3; ++variant) {
        profile.ResetProfile();
        for (GenericObjective* o : level.objectives) o->Status = (o->Status + 1) % 4;
        level.game->CollectRestartInfo(&profile.Restart[variant == 2 ? 1 : 0]);
        if (variant == 1) level.game->CollectRestartInfo(&profile.Restart[1]);
        const std::uint8_t* bytes = profile.Bytes();
        seeds.emplace_back(bytes, bytes + Save_Data::kSize);
    }
}
