// The profile record: reset, checksum, medals, grades and the update after a
// mission.
#include "FrontEnd/SaveData.h"

#include <cstddef>

#include "FrontEnd/GameInfo.h"

// Works on one profile record through byte offsets. ResetProfile builds a fresh record,
// FinishMission moves the mission status bytes on, and UpdateProfileData folds the record's own
// result fields into its mission tables, taking mode, difficulty and return state from the shared
// pGameInfo. Table positions come from MissionRecord, whose -1 means there is no such record. The
// checksum is computed here but not stored, so it has to be taken after the last change.
static_assert(offsetof(Save_Data, Restart) == SaveOffset::RestartPoint);

namespace {

// Defaults of the multiplayer game options (bytes 202-248).
void MultiplayerDefaults(Save_Data& d) {
    using namespace SaveOffset;
    // Only non-zero defaults are written; the option bytes in between rely on ResetProfile having
    // zeroed the record first.
    d.SetU8(202, 1);
    d.SetU8(203, 10);
    d.SetF32(204, 300.0f);
    d.SetU8(208, 1);
    d.SetU8(209, 1);
    d.SetU8(210, 3);
    d.SetF32(212, 120.0f);
    d.SetU8(218, 1);
    d.SetF32(220, 60.0f);
    d.SetU8(227, 1);
    d.SetF32(228, 120.0f);
    d.SetU8(234, 1);
    d.SetF32(236, 60.0f);
    d.SetF32(240, 120.0f);
    d.SetU8(244, 1);
    d.SetF32(248, 300.0f);
}

} // namespace

void Save_Data::SetName(const char* name) {
    std::uint8_t* b = Bytes() + SaveOffset::Name;
    int i = 0;
    for (; name && name[i] && i < SaveOffset::NameBytes - 1; ++i) b[i] = static_cast<std::uint8_t>(name[i]);
    // Pads to the end of the field, which supplies the NUL and wipes a longer old name. A null
    // name clears all nine bytes.
    for (; i < SaveOffset::NameBytes; ++i) b[i] = 0;
}

int Save_Data::MissionRecord(int campaign, int mission, bool coop) {
    const int count = coop ? SaveOffset::CoopMissions : SaveOffset::Missions;
    if (campaign < 0 || campaign > 1 || mission < 0 || mission >= count) return -1;
    // Campaign 1, mission 2 gives 260 + (22 + 2) * 16 = 644, or 964 + (10 + 2) * 16 = 1156 in the
    // co-op table.
    return (coop ? SaveOffset::CoopTable : SaveOffset::MissionTable) + (campaign * count + mission) * SaveOffset::RecordBytes;
}

void Save_Data::ResetProfile() {
    using namespace SaveOffset;
    std::memset(Bytes(), 0, kSize);
    SetU8(InUse, 0);
    SetU8(NoSave, 0);
    SetU32(Version, kVersionTag);
    SetName("PLAYER");
    if (pGameInfo)
        std::memcpy(Bytes() + Options, pGameInfo->ControllerSettings[0], OptionBytes);
    else
        GameInfo::FactoryOptions(Bytes() + Options);
    SetU8(Equipment, 1);
    SetU8(Equipment + 1, 0);
    SetU8(Equipment + 2, 4);
    // Sets just the first byte of each 4-byte record, from 1443 up to 1539.
    for (int i = 0; i < 25; ++i) SetU8(UpgradeState + 4 * i, 1);
    SetU8(CurrentMission, 2);
    SetU8(CurrentMission + 1, 2);
    // A new player can start the campaign: the mission each set's current
    // mission starts on is open (single player 2 in both sets, co-op 0).
    // Without it every mission of a new profile is locked and only the
    // cheat opens them.
    for (int set = 0; set < 2; ++set) {
        // Reads back the current-mission bytes, so they must be set before this loop. The results
        // go unchecked because 2 and 0 lie inside their tables.
        SetU8(MissionRecord(set, U8(CurrentMission + set)) + RecStatus, 1);
        SetU8(MissionRecord(set, U8(CoopCurrentMission + set), true) + RecStatus, 1);
    }
    SetU8(Reserved184, 1);
    SetF32(MpAgentOption, 500.0f);
    SetF32(MpRespawn1, 5.0f);
    SetF32(MpRespawn2, 5.0f);
    SetU8(MpOption200, 1);
    MultiplayerDefaults(*this);
    SetU8(MpMap, 1);
    SetU8(SubSection, 1);
    Restart[0].SetRestartPoint(-1);
    Restart[1].SetRestartPoint(-1);
    SetU32(Date, GameInfo::GetDate());
    SetF32(Time, GameInfo::GetTime());
}

std::uint32_t Save_Data::CalcCheckSum() const {
    std::uint32_t sum = 0;
    const std::uint8_t* b = Bytes();
    // Stops short of the checksum field, so storing the sum does not alter it. At most 4092 * 255
    // = 1043460, it cannot overflow.
    for (int i = 0; i < SaveOffset::Checksum; ++i) sum += b[i];
    return sum;
}

bool Save_Data::MedalAwarded() const {
    if (!pGameInfo || pGameInfo->MissionMode != 0) return false;
    for (int i = 0; i < SaveOffset::Medals; ++i)
        if (U8(SaveOffset::PendingMedals + i)) return true;
    return pGameInfo->ActiveProfile[0]->U8(SaveOffset::Score) != 0;
}

// Hands out pending medals lowest index first, clearing each: with 2 and 5 pending, calls return
// 2, 5, then -1. UpdateProfileData reads the same bytes, so it must run before they are drained.
signed char Save_Data::GetNextMedalToAward() {
    for (int i = 0; i < SaveOffset::Medals; ++i) {
        if (!U8(SaveOffset::PendingMedals + i)) continue;
        SetU8(SaveOffset::PendingMedals + i, 0);
        return static_cast<signed char>(i);
    }
    return -1;
}

void Save_Data::GetBestGradeAndDifficulty(unsigned char mode, unsigned char mission, unsigned char* grade,
                                          unsigned char* difficulty) const {
    unsigned char g = 0, d = 0;
    const int record = MissionRecord(0, mission);
    // A mission outside the table has no grade.
    if (mode == 0 && record >= 0) {
        // The hardest graded difficulty wins, whatever the grade: a 1 on hard beats a 5 on easy.
        // Zero means no grade, so difficulty 0 counts only when the grade is non-zero.
        for (int level = 2; level >= 0; --level) {
            const std::uint8_t v = U8(record + SaveOffset::RecGrades + level);
            if (v) {
                g = v;
                d = static_cast<unsigned char>(level);
                break;
            }
        }
    }
    if (grade) *grade = g;
    if (difficulty) *difficulty = d;
}

void Save_Data::UpdateProfileData() {
    using namespace SaveOffset;
    GameInfo* info = pGameInfo;
    if (!info) return;
    const unsigned char windows = info->NumberOfFrontEndWindows();
    const int mode = info->MissionMode;
    const bool completed = info->ReturnState == 1;
    // Indices read from the record or the store that fall outside their
    // tables skip their step.
    if (windows == 0) {
        // The timer is added but not cleared, so a second call for the same mission would count
        // its time twice.
        SetF32(PlayTime, F32(PlayTime) + F32(MissionTimer));
        if (completed) {
            if (mode == 0) {
                const int record = MissionRecord(0, U8(CurrentMission));
                for (int i = 0; record >= 0 && i < Medals; ++i)
                    if (U8(PendingMedals + i)) SetU8(record + RecMedals + i, 1);
            }
            // Read as signed, so a byte of 255 becomes -1 and is rejected, as is a mode outside 0
            // and 1.
            const int record = MissionRecord(mode, S8(LastMission));
            if (record >= 0 && info->Difficulty <= 2) {
                const int at = record + RecGrades + info->Difficulty;
                // A replay can only raise the grade: a stored 3 survives a new 2.
                if (U8(at) < U8(Grade)) SetU8(at, U8(Grade));
            }
        }
    }
    if (windows <= 1 && completed && mode != 0) {
        // The mode is checked before it is used as an offset, since mode 2 would read byte 16, the
        // finished-mission count, as a mission index.
        const int record = mode >= 0 && mode <= 1 ? MissionRecord(mode, U8(CurrentMission + mode)) : -1;
        if (record >= 0 && F32(record + RecBestTime) < info->MissionTime) SetF32(record + RecBestTime, info->MissionTime);
    }
    // Statuses are not changed in this method; the recount sees only what FinishMission has
    // already marked.
    if (completed && mode >= 0 && mode <= 1) CountFinishedMissions(mode);
    SetU32(Date, GameInfo::GetDate());
    SetF32(Time, GameInfo::GetTime());
    SetU32(UpdateCount, U32(UpdateCount) + 1);
}

void Save_Data::CountFinishedMissions(int campaign) {
    using namespace SaveOffset;
    if (campaign < 0 || campaign > 1) return;
    int done = 0, coopDone = 0;
    for (int m = 0; m < Missions; ++m) done += U8(MissionRecord(campaign, m) + RecStatus) == 2;
    for (int m = 0; m < CoopMissions; ++m) coopDone += U8(MissionRecord(campaign, m, true) + RecStatus) == 2;
    // One pair of bytes serves both campaigns, so it holds the totals of whichever was counted
    // last.
    SetU8(MissionsDone, static_cast<std::uint8_t>(done));
    SetU8(CoopMissionsDone, static_cast<std::uint8_t>(coopDone));
}

bool Save_Data::FinishMission(int campaign, int mission, bool coop) {
    using namespace SaveOffset;
    const int record = MissionRecord(campaign, mission, coop);
    if (record < 0) return false;
    SetU8(record + RecStatus, 2);
    // The next mission opens unless it is open or finished already; the
    // last mission of a table opens none.
    const int next = MissionRecord(campaign, mission + 1, coop);
    // Replaying a mission never sets a finished successor back to open. After campaign mission 21,
    // index 22 is outside the table and nothing opens.
    if (next >= 0 && U8(next + RecStatus) == 0) SetU8(next + RecStatus, 1);
    CountFinishedMissions(campaign);
    return true;
}
