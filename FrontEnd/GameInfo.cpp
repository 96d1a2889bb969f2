// The game-info store.
#include "FrontEnd/GameInfo.h"

#include <cstring>

#include "audio/KAV.h"
#include "audio/KAVInterfaceIds.h"
#include "platform/ee/scf.h"
#include "world/World.h"
#include "world/WorldAudio.h"

// Holds the state that outlives a single front-end screen: player slots, profiles, options, match
// scores and session totals. The constructor publishes the object through pGameInfo, writes the
// default options and only then resets the profiles, which copy them. Later, TellGameAboutOptions
// carries player 0's profile the other way, into the live option block and on to the sound system.
// The clock functions turn the console's BCD time into plain numbers.
GameInfo* pGameInfo = nullptr;
bool g_EnableCheats = false;

namespace {

// The high nibble holds the tens and the low nibble the units: 0x59 gives 5 * 10 + 9 = 59.
int FromBcd(unsigned char b) {
    return (b >> 4) * 10 + (b & 0xF);
}

// The speaker-mode command of the audio driver.
constexpr unsigned kSpeakerModeCommand = 0x80600000u;

} // namespace

// Offsets count from the start of the option block, not of the save record. The 7 by 17 table
// fills bytes 19 to 137, right up to byte 138, and each row runs 1, 6, 11 up to 81.
void GameInfo::FactoryOptions(std::uint8_t* b) {
    std::memset(b, 0, kOptionBytes);
    b[1] = 1;
    SaveBytes::SetF32(b, 4, 5.0f);
    SaveBytes::SetF32(b, 8, 5.0f);
    b[12] = 1;
    b[14] = 1;
    b[15] = 1;
    b[16] = 2;
    b[17] = 1;
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 17; ++column) b[19 + row * 17 + column] = static_cast<std::uint8_t>(1 + 5 * column);
    b[138] = 10;
    b[139] = 7;
    b[140] = 4;
    b[141] = 0;
    b[142] = 1;
}

GameInfo::GameInfo() {
    // MemoryCard, then the backup and profile records (they do nothing).
    ScreenSettings[0] = ScreenSetting{};
    ScreenSettings[1] = ScreenSetting{};
    std::memset(ControllerSettings, 0, sizeof ControllerSettings);
    pGameInfo = this;
    HighestPlayerIndex = 0;
    LoadingHintIndex = 0;
    // Every slot starts out owning the port of its own number and marked connected; ScanJoypads
    // replaces this with what is really plugged in.
    for (int i = 0; i < kMaxPlayers; ++i) {
        PlayerController[i] = static_cast<std::uint8_t>(i);
        PlayerPort[i] = static_cast<std::uint8_t>(i);
        PlayerPadConnected[i] = 1;
    }
    PlayerSlotsLocked = 0;
    NumPadsConnected = 0;
    UnlockedBioMovies = 0;
    for (int i = 0; i < kPlayers; ++i) {
        ActiveProfileSlot[i] = static_cast<std::uint8_t>(i);
        // These pointers lead into this same object, so a plain copy of the store would still
        // point at the profiles of the original.
        ActiveProfile[i] = &Profile[i];
        PlayerTeam[i] = i;
        PlayerInMatch[i] = 0;
    }
    ContinuesLeft = 5;
    TeamPlay = 0;
    GameType = 0;
    ReturnState = 0;
    RestartType = 0;
    Difficulty = 1;
    MissionMode = 0;
    VoiceLanguage = 1;
    FactoryOptions(ControllerSettings[0]);
    ScreenSettings[0] = ScreenSetting{};
    ScreenSettings[1] = ScreenSetting{};
    // The profiles copy the option block just filled in: options first.
    ResetAllProfiles(Profile);
    NewGameSession();
}

void GameInfo::SetBackupData(unsigned char player) {
    if (player >= kPlayers) return;
    std::memcpy(BackupProfile[player].Bytes(), ActiveProfile[player]->Bytes(), Save_Data::kSize);
}

// Writes to whichever record ActiveProfile points at now. If the pointer has changed since
// SetBackupData, the backup lands in the newly selected profile.
void GameInfo::RestoreBackupData(unsigned char player) {
    if (player >= kPlayers) return;
    std::memcpy(ActiveProfile[player]->Bytes(), BackupProfile[player].Bytes(), Save_Data::kSize);
}

void GameInfo::ResetAllProfiles(Save_Data* first) {
    for (int i = 0; i < 8; ++i) first[i].ResetProfile();
}

// Reads the global store, not this object, so pGameInfo must be set.
unsigned char GameInfo::NumberOfFrontEndWindows() const {
    if (pGameInfo->GameType == 0) return 0;
    if (pGameInfo->GameType == 1) return 1;
    return 3;
}

void GameInfo::SetSoundMode() {
    // 0 and 1 as they are, 2 to the driver's mode 3; a byte outside 0-2
    // (never stored by the options screens) counts as 0.
    const std::uint8_t mode = ControllerSettings[0][SaveOffset::SoundMode - SaveOffset::Options];
    const int driverMode = mode == 1 ? 1 : mode == 2 ? 3 : 0;
    if (!theSndSystem) return;
    auto* driver = static_cast<KAV::ISndDriver*>(theSndSystem->GetInterface(KAV::IID_ISndDriver));
    if (driver) driver->Set(kSpeakerModeCommand, &driverMode);
}

// Only player 0's profile drives the game-wide options. The block is copied before SetSoundMode,
// which reads the mode from that copy. Without world audio the options and sound mode still take
// effect, and just the volumes are skipped.
void GameInfo::TellGameAboutOptions(unsigned char player) {
    if (player != 0) return;
    const Save_Data& profile = *ActiveProfile[0];
    std::memcpy(ControllerSettings[0], profile.Bytes() + SaveOffset::Options, kOptionBytes);
    // Movies add up across profiles: 1 already unlocked and 4 in the profile give 5, and loading a
    // profile with fewer takes none away.
    UnlockedBioMovies = static_cast<std::uint8_t>(UnlockedBioMovies | profile.U8(SaveOffset::UnlockedMovies));
    SetSoundMode();
    IWorldAudio* audio = theWorld ? theWorld->GetWorldAudio() : nullptr;
    if (!audio) return;
    // Volumes are 0-10; a byte outside that (a damaged profile) is clamped.
    auto volume = [&](int at) {
        // Read as signed, so a byte of 0xFF is -1 and becomes 0, while 12 becomes 10 and a volume
        // of 1.0.
        int v = profile.S8(at);
        v = v < 0 ? 0 : v > 10 ? 10 : v;
        return static_cast<float>(v) * 0.1f;
    };
    audio->SetVolume("Music", volume(SaveOffset::MusicVolume));
    audio->SetVolume("Speaker", volume(SaveOffset::SpeakerVolume));
    audio->SetVolume("Game3D", volume(SaveOffset::GameVolume));
}

void GameInfo::ClearMultiplayerScoring() {
    for (int i = 0; i < kPlayers; ++i) {
        MatchKills[i] = 0;
        MatchSuicides[i] = 0;
        MatchDeaths[i] = 0;
        MatchHoldTime[i] = 0.0f;
        MatchWinner[i] = 0;
        TeamScore[i] = 0;
        TeamHoldTime[i] = 0.0f;
    }
}

void GameInfo::ClearMultiplayerStatistics() {
    for (int i = 0; i < kPlayers; ++i) {
        StatShots[i] = 0;
        StatHits[i] = 0;
        StatGrenades[i] = 0;
        StatCrouches[i] = 0;
        StatWeaponChanges[i] = 0;
        StatOperations[i] = 0;
        for (int j = 0; j < kPlayers; ++j) {
            StatKillsSolo[i][j] = 0;
            StatKillsShared[i][j] = 0;
            StatExplosionKills[i][j] = 0;
            StatAssists[i][j] = 0;
            StatDamagedBy[i][j] = 0;
        }
    }
    // Lies outside the indices 0 to kPlayers - 1, so it matches no player.
    StatFirstKill = -1;
}

// The two calls clear per-match figures and leave the session totals alone, so those are reset
// here.
void GameInfo::NewGameSession() {
    ClearMultiplayerScoring();
    ClearMultiplayerStatistics();
    for (int i = 0; i < kPlayers; ++i) {
        SessionWins[i] = 0;
        SessionMatches[i] = 0;
    }
}

// Packs the date as decimal year, month, day, so a later date is always the larger number. The
// two-digit clock year counts from 2000.
unsigned int GameInfo::GetDate() {
    sceCdCLOCK c{};
    sceScfGetLocalTimefromRTC(&c);
    return static_cast<unsigned int>((FromBcd(c.year) + 2000) * 10000 + FromBcd(c.month) * 100 + FromBcd(c.day));
}

float GameInfo::GetTime() {
    // The clock keeps the hour 0-23 whichever notation the console shows
    // times in, and a save keeps that: a time taken as a 12-hour clock's
    // hour would store an afternoon as the morning (15:04 as 3:04), which
    // the profile's pages then print as AM.
    sceCdCLOCK c{};
    sceScfGetLocalTimefromRTC(&c);
    // Seconds since midnight: 15:04:00 gives 54000 + 240 = 54240. The largest value, 86399, is
    // still exact in a float.
    return static_cast<float>(FromBcd(c.hour) * 3600 + FromBcd(c.minute) * 60 + FromBcd(c.second));
}
