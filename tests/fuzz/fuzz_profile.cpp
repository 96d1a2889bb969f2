// A profile's data file on a memory card: any bytes as the file of profile
// 1 on card 1A, read by the load, taken into the directory and the profile
// list, drawn by the screens after a mission, the profile page, the
// statistics and the map screen, updated as after a mission and run through
// a frame of the windows.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "FrontEnd/DebriefingScreenXp.h"
#include "FrontEnd/EquipmentSelectScreenXp.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/MedalScreensXp.h"
#include "FrontEnd/MissionBriefingScreenXp.h"
#include "FrontEnd/Player2EquipmentSelectScreenXp.h"
#include "FrontEnd/PlayerStatisticsScreenXp.h"
#include "FrontEnd/ProfileScreensXp.h"
#include "FrontEnd/SelectMapScreenXp.h"
#include "FrontEnd/SelectMissionScreenXp.h"
#include "FrontEnd/WeaponUpgradeScreenXp.h"
#include "platform/ee/mc.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"
#include "platform/iop/mcserv.h"
#include "tests/fuzz/quiet_print.h"

namespace {

const std::string& CardsFolder() {
    static const std::string folder = [] {
        char name[] = "/tmp/brondels-fuzz-cards-XXXXXX";
        const char* made = mkdtemp(name);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

template <typename Screen>
void DrawOneFrame(Screen& screen) {
    screen.OnInit();
    screen.mFade = 0.0f;
    screen.PrintLinks();
    screen.OnSelect(0);
    screen.PrintLinks();
    screen.OnUnInit();
}

void DrawAfterMissionScreens(std::uint8_t weapon) {
    {
        DebriefingScreen s;
        DrawOneFrame(s);
    }
    {
        GiveMedalScreen s;
        DrawOneFrame(s);
    }
    {
        MedalsAwardsScreen s;
        DrawOneFrame(s);
    }
    {
        const std::uint8_t saved = WeaponToUpgrade;
        WeaponToUpgrade = weapon;
        WeaponUpgradeScreen s;
        DrawOneFrame(s);
        s.OnDown(0);
        s.OnRight(0);
        s.PrintLinks();
        WeaponToUpgrade = saved;
    }
    {
        Player2EquipmentSelectScreen s;
        DrawOneFrame(s);
        s.OnRight(1);
        s.OnPad(4, 0);
        s.PrintLinks();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    platform::Settings& settings = platform::GetSettings();
    settings.cardsDir = CardsFolder();
    settings.clockFixed = true;
    const std::string folder = CardsFolder() + "/1A/BASLUS-00000VEXA:QLM1";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::ofstream(folder + "/BASLUS-00000VEXA:QLM1", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    platform::iop::ResetMcServ();
    platform::mc::ResetLibrary();
    platform::iop::StartMcServ();
    Memory_Card::InitDone = 0;
    static GameInfo* info = new GameInfo;
    pGameInfo = info;
    Memory_Card& mc = info->MemoryCard;
    mc.InitMemoryCards(false);
    for (int frame = 0; frame < 6; ++frame) {
        mc.UpdateStateMachine(0);
        platform::VBlank();
    }
    // The windows take the profile the list shows and load it.
    info->NumPadsConnected = 1;
    info->PlayerPort[0] = 0;
    info->PlayerPadConnected[0] = 1;
    mc.listScroll[0] = 0.0f;
    mc.OnSelect(0);
    for (int frame = 0; frame < 70; ++frame) {
        mc.UpdateStateMachine(0);
        platform::VBlank();
    }
    mc.OnDown(0);
    mc.OnPad(4, 0);
    // The loaded record as the player's profile after a mission.
    Save_Data& profile = mc.cardProfiles[0];
    Save_Data buffers[8];
    for (Save_Data& b : buffers) b.ResetProfile();
    mc.LoadProfile(buffers, 0);
    std::memcpy(profile.Bytes(), buffers[0].Bytes(), Save_Data::kSize);
    mc.AnalyseProfiles(0, false, true, 0);
    mc.AddUpProfiles();
    std::memcpy(info->Profile[0].Bytes(), buffers[0].Bytes(), Save_Data::kSize);
    // A frame of each screen after a mission over the loaded record, in both
    // players' slots, for the single-player and the co-op layout.
    std::memcpy(info->Profile[1].Bytes(), buffers[0].Bytes(), Save_Data::kSize);
    info->ActiveProfile[0] = &info->Profile[0];
    info->ActiveProfile[1] = &info->Profile[1];
    for (int type = 0; type < 2; ++type) {
        info->GameType = type;
        info->Difficulty = info->Profile[0].U8(SaveOffset::PendingMedals);
        DrawAfterMissionScreens(info->Profile[0].U8(SaveOffset::Equipment));
    }
    info->GameType = 0;
    info->ReturnState = 1;
    info->Profile[0].UpdateProfileData();
    unsigned char grade = 0, difficulty = 0;
    info->Profile[0].GetBestGradeAndDifficulty(0, info->Profile[0].U8(SaveOffset::LastMission), &grade, &difficulty);
    info->Profile[0].MedalAwarded();
    while (info->Profile[0].GetNextMedalToAward() >= 0) {
    }
    mc.DoesProfileNameExist(0);
    // The screens that take the profile's bytes as indexes (current missions,
    // records, loadout), over the raw bytes, one frame each in both sets.
    if (size >= static_cast<size_t>(Save_Data::kSize)) {
        std::memcpy(info->Profile[0].Bytes(), data, Save_Data::kSize);
        std::memcpy(info->Profile[1].Bytes(), data, Save_Data::kSize);
    }
    info->ActiveProfile[0] = &info->Profile[0];
    info->ActiveProfile[1] = &info->Profile[1];
    for (int type = 0; type < 2; ++type)
        for (std::uint8_t set = 0; set < 2; ++set) {
            info->GameType = type;
            info->MissionMode = set;
            SelectMissionScreen strip;
            strip.OnInit();
            strip.mFade = 0.0f;
            strip.PrintLinks();
            strip.OnRight(0);
            strip.PrintLinks();
            MissionBriefingScreen briefing;
            briefing.OnInit();
            briefing.PrintLinks();
            EquipmentSelectScreen equipment;
            equipment.OnInit();
            equipment.PrintLinks();
        }
    // The profile page (its grade counts) and the statistics page, a frame
    // each over the raw bytes.
    {
        PlayerProfileScreen page;
        page.OnInit();
        page.PrintLinks();
        PlayerStatisticsScreen statistics;
        statistics.PrintLinks();
        SelectMapScreen map;
        map.OnInit();
        map.PrintLinks();
    }
    BaseScreenProcess::ResetStatics();
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    GameInfo* saved = pGameInfo;
    GameInfo* info = new GameInfo;
    Save_Data& p = info->Profile[0];
    p.InitProfileForSaving();
    p.SetName("PLAYER1");
    p.SetU32(SaveOffset::Checksum, p.CalcCheckSum());
    seeds.emplace_back(p.Bytes(), p.Bytes() + Save_Data::kSize);
    p.SetU8(SaveOffset::LastMission, 3);
    p.SetU8(SaveOffset::PendingMedals + 2, 1);
    seeds.emplace_back(p.Bytes(), p.Bytes() + Save_Data::kSize);
    seeds.emplace_back(p.Bytes(), p.Bytes() + 100);
    // A found fault: a name filling its nine bytes without the zero, under
    // a valid checksum, was printed on with the rest of the record.
    std::memcpy(p.Bytes() + SaveOffset::Name, "ABCDEFGHI", SaveOffset::NameBytes);
    p.SetU32(SaveOffset::Checksum, p.CalcCheckSum());
    seeds.emplace_back(p.Bytes(), p.Bytes() + Save_Data::kSize);
    delete info;
    pGameInfo = saved;
}
