// A player profile: the 4096-byte record that is both the in-memory profile
// and the data file of a profile on a memory card. Every field is read and
// written at its byte offset, little-endian, through the accessors below.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

// Little-endian reads and writes at a byte offset of a record.
namespace SaveBytes {
inline std::uint8_t U8(const std::uint8_t* b, int at) { return b[at]; }
inline std::uint16_t U16(const std::uint8_t* b, int at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
inline std::uint32_t U32(const std::uint8_t* b, int at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
inline float F32(const std::uint8_t* b, int at) {
    const std::uint32_t u = U32(b, at);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline void SetU8(std::uint8_t* b, int at, std::uint8_t v) { b[at] = v; }
inline void SetU16(std::uint8_t* b, int at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void SetU32(std::uint8_t* b, int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void SetF32(std::uint8_t* b, int at, float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    SetU32(b, at, u);
}
} // namespace SaveBytes

// The byte offsets of the profile record's fields.
namespace SaveOffset {
constexpr int InUse = 0;
constexpr int CardCode = 2;
constexpr int ProfileNumber = 3;
constexpr int NoSave = 4;          // the player went on without saving
constexpr int Name = 5;            // 9 bytes, NUL-terminated, at most 8 characters
constexpr int NameBytes = 9;
constexpr int CurrentMission = 14; // [MissionMode], index into the mission table
constexpr int MissionsDone = 16;
constexpr int CoopMissionsDone = 17;
constexpr int Time = 20;           // float32 seconds of the day
constexpr int Date = 24;           // uint32 YYYYMMDD
constexpr int UpdateCount = 28;
constexpr int PlayTime = 32;       // float32 seconds
constexpr int Options = 36;        // 144-byte option block
constexpr int OptionBytes = 144;
// Within the record (the option block's byte k is record byte 36 + k).
constexpr int MovementStick = 36;
constexpr int LookVertical = 37;
constexpr int LookSpeedVertical = 40;
constexpr int LookSpeedHorizontal = 44;
constexpr int ControllerOption48 = 48;
constexpr int ControllerOption49 = 49;
constexpr int ControlMode = 50;    // non-zero: the standard controls; 0 the beginner's
constexpr int AutoAim = 51;
constexpr int ControllerOption52 = 52;
constexpr int VoiceControl = 53;
constexpr int VoiceOption = 54;
constexpr int VoicePhrases = 55;   // 7 rows of 17 bytes
constexpr int MusicVolume = 174;
constexpr int SpeakerVolume = 175;
constexpr int GameVolume = 176;
constexpr int SoundMode = 177;
constexpr int Blood = 178;
constexpr int Equipment = 180;     // 3 bytes
constexpr int Equipment2 = 183;
constexpr int Reserved184 = 184;
constexpr int MpAgentOption = 188;
constexpr int MpRespawn1 = 192;
constexpr int MpRespawn2 = 196;
constexpr int MpOption200 = 200;
constexpr int Skin = 201;
constexpr int CoopCurrentMission = 252; // [MissionMode], index into the co-op table
constexpr int MpMap = 254;
constexpr int SubSection = 255;
constexpr int LastMission = 256;
constexpr int MissionSelectByte = 257;
constexpr int MissionTable = 260;  // [2][22] records of 16 bytes
constexpr int CoopTable = 964;     // [2][10] records of 16 bytes
constexpr int PendingMedals = 1284;
constexpr int MissionTimer = 1292;
constexpr int MissionSummary = 1296;
constexpr int Accuracy = 1300;
constexpr int Grade = 1301;
constexpr int MissionCounts = 1302; // 6 × uint16
constexpr int Score = 1314;
constexpr int Improvement = 1315;
constexpr int UpgradePoints = 1436;
constexpr int UpgradeCounter2 = 1438;
constexpr int AgentDamageOption = 1440;
constexpr int CoopDamageOption = 1441;
constexpr int MpDamageOption = 1442;
constexpr int UpgradeState = 1443; // [5][5] records of 4 bytes
constexpr int UpgradeValues = 1544; // [5][5] int32
constexpr int RestartPoint = 1644;  // RESTART_INFO
constexpr int RestartSubSection = 2020; // RESTART_INFO
constexpr int PrimaryObjectives = 2396;   // 6 × uint32
constexpr int SecondaryObjectives = 2420; // 4 × uint32
constexpr int PrimaryResults = 2436;      // 6 × uint8
constexpr int SecondaryResults = 2442;    // 4 × uint8
constexpr int UnlockedMovies = 2448;
constexpr int Version = 4088;
constexpr int Checksum = 4092;

// Mission-table record.
constexpr int RecordBytes = 16;
constexpr int RecStatus = 0;
constexpr int RecMedals = 1; // 7 bytes
constexpr int RecGrades = 8; // easy, normal, hard
constexpr int RecBestScore = 11;
constexpr int RecBestTime = 12;
constexpr int Missions = 22;
constexpr int CoopMissions = 10;
constexpr int Medals = 7;
} // namespace SaveOffset

// The restart record (376 bytes inside the profile, at 1644 and 2020).
class RESTART_INFO {
public:
    static constexpr int kSize = 376;
    static constexpr int kObjectiveBytes = 28;
    static constexpr int kPrimaryObjectives = 84;   // 6 records
    static constexpr int kSecondaryObjectives = 252; // 4 records
    static constexpr int kStats = 28;               // 56-byte NPC statistics
    static constexpr int kStatsBytes = 56;

    std::uint8_t bytes[kSize];

    std::int32_t RestartPoint() const { return static_cast<std::int32_t>(SaveBytes::U32(bytes, 0)); }
    void SetRestartPoint(std::int32_t id) { SaveBytes::SetU32(bytes, 0, static_cast<std::uint32_t>(id)); }
    float PlayerHealth() const { return SaveBytes::F32(bytes, 4); }
    void SetPlayerHealth(float v) { SaveBytes::SetF32(bytes, 4, v); }
    float AgentHealth(int agent) const { return SaveBytes::F32(bytes, 8 + 4 * (agent & 1)); }
    void SetAgentHealth(int agent, float v) { SaveBytes::SetF32(bytes, 8 + 4 * (agent & 1), v); }
    // The timed mode's countdown.
    float Countdown() const { return SaveBytes::F32(bytes, 16); }
    void SetCountdown(float v) { SaveBytes::SetF32(bytes, 16, v); }
    std::uint8_t GrenadeCount() const { return bytes[20]; }
    void SetGrenadeCount(std::uint8_t v) { bytes[20] = v; }
    std::uint8_t GrenadeType() const { return bytes[21]; }
    void SetGrenadeType(std::uint8_t v) { bytes[21] = v; }
    std::uint8_t WeaponProfile(int slot) const { return bytes[22 + (slot & 1)]; }
    void SetWeaponProfile(int slot, std::uint8_t v) { bytes[22 + (slot & 1)] = v; }
    std::uint8_t ContinuesLeft() const { return bytes[24]; }
    void SetContinuesLeft(std::uint8_t v) { bytes[24] = v; }
    std::uint8_t Difficulty() const { return bytes[25]; }
    void SetDifficulty(std::uint8_t v) { bytes[25] = v; }
    std::uint8_t* Stats() { return bytes + kStats; }
    // The 14 words of the NPC statistics, little-endian.
    void GetStats(int* values) const {
        for (int i = 0; i < kStatsBytes / 4; ++i) values[i] = static_cast<int>(SaveBytes::U32(bytes, kStats + 4 * i));
    }
    void SetStats(const int* values) {
        for (int i = 0; i < kStatsBytes / 4; ++i) SaveBytes::SetU32(bytes, kStats + 4 * i, static_cast<std::uint32_t>(values[i]));
    }
    std::uint8_t StateByte(int i) const { return bytes[364 + (i & 1)]; }
    void SetStateByte(int i, std::uint8_t v) { bytes[364 + (i & 1)] = v; }
    std::int32_t CountdownValue() const { return static_cast<std::int32_t>(SaveBytes::U32(bytes, 368)); }
    void SetCountdownValue(std::int32_t v) { SaveBytes::SetU32(bytes, 368, static_cast<std::uint32_t>(v)); }
    // The mission clock.
    float Clock() const { return SaveBytes::F32(bytes, 372); }
    void SetClock(float v) { SaveBytes::SetF32(bytes, 372, v); }

    // Objective records: primary 0..5, then secondary 6..9. Each holds an
    // id, a state, a state byte and four flag words.
    static int ObjectiveAt(int index) {
        return index < 6 ? kPrimaryObjectives + kObjectiveBytes * index
                         : kSecondaryObjectives + kObjectiveBytes * (index - 6);
    }
    std::int32_t ObjectiveId(int i) const { return static_cast<std::int32_t>(SaveBytes::U32(bytes, ObjectiveAt(i))); }
    void SetObjectiveId(int i, std::int32_t v) { SaveBytes::SetU32(bytes, ObjectiveAt(i), static_cast<std::uint32_t>(v)); }
    std::int32_t ObjectiveState(int i) const {
        return static_cast<std::int32_t>(SaveBytes::U32(bytes, ObjectiveAt(i) + 4));
    }
    void SetObjectiveState(int i, std::int32_t v) {
        SaveBytes::SetU32(bytes, ObjectiveAt(i) + 4, static_cast<std::uint32_t>(v));
    }
    std::uint8_t ObjectiveStateByte(int i) const { return bytes[ObjectiveAt(i) + 8]; }
    void SetObjectiveStateByte(int i, std::uint8_t v) { bytes[ObjectiveAt(i) + 8] = v; }
    std::uint32_t ObjectiveFlags(int i, int word) const { return SaveBytes::U32(bytes, ObjectiveAt(i) + 12 + 4 * (word & 3)); }
    void SetObjectiveFlags(int i, int word, std::uint32_t v) { SaveBytes::SetU32(bytes, ObjectiveAt(i) + 12 + 4 * (word & 3), v); }
};
static_assert(sizeof(RESTART_INFO) == RESTART_INFO::kSize);

class Save_Data {
public:
    static constexpr int kSize = 4096;
    static constexpr std::uint32_t kVersionTag = 0x27062003;

    // The record's bytes: 1644 before the two restart records, the rest after.
    std::uint8_t head[SaveOffset::RestartPoint];
    RESTART_INFO Restart[2]; // [0] at 1644 the restart point's, [1] at 2020 the sub-section's
    std::uint8_t tail[kSize - SaveOffset::RestartPoint - 2 * RESTART_INFO::kSize];

    // Does nothing: the record holds whatever its storage held.
    Save_Data() {}

    std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(this); }
    const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(this); }

    std::uint8_t U8(int at) const { return Bytes()[at]; }
    std::int8_t S8(int at) const { return static_cast<std::int8_t>(Bytes()[at]); }
    std::uint16_t U16(int at) const { return SaveBytes::U16(Bytes(), at); }
    std::uint32_t U32(int at) const { return SaveBytes::U32(Bytes(), at); }
    std::int32_t S32(int at) const { return static_cast<std::int32_t>(U32(at)); }
    float F32(int at) const { return SaveBytes::F32(Bytes(), at); }
    void SetU8(int at, std::uint8_t v) { Bytes()[at] = v; }
    void SetS8(int at, std::int8_t v) { Bytes()[at] = static_cast<std::uint8_t>(v); }
    void SetU16(int at, std::uint16_t v) { SaveBytes::SetU16(Bytes(), at, v); }
    void SetU32(int at, std::uint32_t v) { SaveBytes::SetU32(Bytes(), at, v); }
    void SetS32(int at, std::int32_t v) { SetU32(at, static_cast<std::uint32_t>(v)); }
    void SetF32(int at, float v) { SaveBytes::SetF32(Bytes(), at, v); }

    // The name: at most 8 characters (cut at byte 13, the ninth byte is NUL).
    // A record read from a card may lack the NUL: the name stops at the
    // field's end all the same.
    std::string Name() const { return FieldName(Bytes() + SaveOffset::Name); }
    static std::string FieldName(const std::uint8_t* field) {
        const char* text = reinterpret_cast<const char*>(field);
        return std::string(text, strnlen(text, SaveOffset::NameBytes));
    }
    void SetName(const char* name);
    // Byte offset of mission-table record [campaign][mission] (co-op table
    // when coop); -1 when an index is outside the table.
    static int MissionRecord(int campaign, int mission, bool coop = false);

    // Zeroes the record and fills in the defaults (options from the
    // game-info store's live option block, date and time from its clock).
    void ResetProfile();
    void InitProfileForSaving() { SetU8(SaveOffset::InUse, 1); }
    // Sum of bytes 0..4091, each unsigned.
    std::uint32_t CalcCheckSum() const;
    bool MedalAwarded() const;
    signed char GetNextMedalToAward();
    bool TazerAvailable() const { return true; }
    void UpdateProfileData();
    // The campaign's way forward, in the mission tables' status bytes: a
    // new profile's first mission of each campaign is open (1), a finished
    // mission is 2 and opens the one after it. FinishMission marks mission
    // `mission` of set `campaign` (co-op table when coop) finished, opens
    // the next one that is still locked and recounts bytes 16 and 17 for
    // that set; false when an index is outside the tables.
    bool FinishMission(int campaign, int mission, bool coop);
    // Bytes 16 and 17: the missions of set `campaign` whose status is 2, in
    // the campaign table and in the co-op table.
    void CountFinishedMissions(int campaign);
    void GetBestGradeAndDifficulty(unsigned char mode, unsigned char mission, unsigned char* grade,
                                   unsigned char* difficulty) const;
};
static_assert(sizeof(Save_Data) == Save_Data::kSize);
