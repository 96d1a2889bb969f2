// The memory card: which cards are plugged into the two controller ports and
// their multitaps, a status per card, the profiles stored on each card read
// into buffers and a short directory of every profile, and saving, loading
// and formatting. The profile windows that drive it live in the same object.
#pragma once

#include <cstdint>

#include "FrontEnd/SaveData.h"

class Memory_Card {
public:
    static constexpr int kCards = 8;
    static constexpr int kDirectoryRecords = 68;
    static constexpr int kDirectoryBytes = 36;
    static constexpr int kIconSysBytes = 964;
    static constexpr std::uint8_t kNoCard = 255;
    static constexpr int kFullBelow = 54; // free clusters a save needs

    // Card status codes.
    enum : std::int32_t {
        kUsable = 0,
        kNone = 20,
        kCorrupt = 21,
        kFull = 22,
        kUnformatted = 24,
        kWrongType = 25,
    };

    struct Card {
        std::uint8_t present = 0;
        std::uint8_t ready = 0;
        std::int32_t status = kNone;
        std::int32_t freeSpace = 8000;
        std::int32_t capacity = 8000;
        std::uint8_t profileCount = 0;
    };
    static Card CardInfo[kCards];
    static std::uint8_t InitDone;
    static const char MEMORY_CARD_DIR_NAME[8][32];
    static const char MEMORY_CARD_NAME[8][32];
    static const char iconName[];

    Memory_Card();
    ~Memory_Card();

    // ---- the card side ----
    void LoadIcons();
    void FreeIcons();
    void ClearSyncs();
    bool NobodyWaitingForSync() const;
    void CheckWhichCardsArePluggedIn();
    bool SaveGameExistsOnMemoryCard(unsigned char card, unsigned char profile);
    bool SaveProfile(unsigned char player);
    // Reads the card's profile files into eight records: 0, or 2 (a failed
    // load, which CheckForBadMemoryCard takes for a damaged card) when the
    // card needs attention and nothing on it can be read.
    int LoadProfile(Save_Data* first, unsigned char card);
    bool FormatMemoryCard(unsigned char card);
    void AnalyseProfiles(unsigned char card, bool fromPlayer, bool reload, unsigned char player);
    void AddUpProfiles();
    void ClearProfiles(unsigned char card);
    // The card's list of profiles read again from the card: after a save
    // that failed, the list shows what the card holds, not the profile the
    // save had claimed a place for.
    void RescanProfiles(unsigned char card);
    bool FindEmptyProfile(unsigned char card, unsigned char player);
    void CopyMiniNameIntoProfile(unsigned char player);
    // A profile taking a played profile's place after a mission: the
    // played record, marked as held on a card (the caller sets its card,
    // number and name).
    static void CarryPlayedProfile(Save_Data& to, const Save_Data& played);
    bool DoesProfileNameExist(unsigned char player) const;
    bool CheckForBadMemoryCard(unsigned char card, unsigned char loadResult);
    void CreateMemoryUnitName(unsigned short* out, unsigned char card) const;
    void SetSlotName(unsigned char card) const;

    static bool BadMemoryCard(unsigned char card);
    static bool MemoryCardFull(unsigned char card);
    static bool SaveGameFull(unsigned char card);
    static bool AnyFreeSpaceOnMemoryCard(unsigned char card);
    static bool AnyFreeSpacesToSave();

    // The 964-byte "icon.sys" of profile n (0-7).
    static void MakeIconSys(std::uint8_t* out, int profile);

    // Directory record [card][n] (or 64 + player for the edit records).
    std::uint8_t* Directory(int index) { return directory[index]; }
    std::string DirectoryName(int index) const { return Save_Data::FieldName(directory[index] + SaveOffset::Name); }

    // ---- the profile windows ----
    enum : std::uint8_t {
        kJoinGame = 1,
        kSelectProfile = 2,
        kSelectMemoryCard = 3,
        kPreScan = 4,
        kPlayerNotInGame = 5,
        kFormatMemoryCard = 6,
        kNewProfile = 7,
        kLoadProfile = 8,
        kSaveProfile = 9,
        kInitProfile = 10,
        kContinueWithoutSaving = 12,
        kDeathmatchOptions = 14,
        kPlayerCharacter = 15,
        kControllerOptions = 16,
        kWaitForOtherPlayersToJoin = 17,
        kWaitForOtherPlayer = 18,
        kNoMemoryCard = 20,
        kMemoryCardCorrupt = 21,
        kMemoryCardFull = 22,
        kMemoryCardMaxProfiles = 23,
        kMemoryCardUnformatted = 24,
        kWrongTypeOfMemoryCard = 25,
    };
    static constexpr int kKeys = 42;
    static const char CharsThatCanBeUsedInName[2][kKeys];
    static const std::uint32_t SpecialCharStrings[3];
    static const std::uint32_t CampaignProfileNameTable[4];
    static const std::uint32_t CooperativeProfileNameTable[3];
    static const std::uint32_t PlayerNames[4];
    static const std::uint32_t DeathMatchOptionNames[3];
    static const char* const SkinNames[16];
    // [layout][player] × {left, right, top, bottom, list origin y, message y}.
    static const float window[4][4][6];

    // Starts the windows: scan mode is the start-up check.
    void InitMemoryCards(bool scan);
    // The card scan, then the card problems of the windows that check their card.
    void CheckMemoryCards();
    // Draws a window and runs its state; 1 when the window made its host leave.
    int UpdateStateMachine(unsigned char player);
    int OnSelect(unsigned char player);
    int OnBack(unsigned char player);
    void OnLeft(unsigned char player);
    void OnRight(unsigned char player);
    void OnUp(unsigned char player);
    void OnDown(unsigned char player);
    void OnPad(unsigned int control, unsigned char player);
    unsigned char CalcWhichProfileWeAreLookingAt(int cursor, unsigned char player, bool clamp) const;
    void UpdateCurrentMiniProfileCursor(signed char step, unsigned char player);
    bool AnyProfilesSelected() const;
    int ExitOrWaitForOtherPlayers(unsigned char last, unsigned char player);
    void SetStateFailed(unsigned char player);
    void UpdateStateFailed(float y, float mode, unsigned char player, unsigned char last);
    void SwitchOnNextMission() {}

    // The triggers: each enters its state.
    void InitChangeState(unsigned char player);
    // InitChangeState, then the window's timer (when not 0) and its card
    // check (when asked), then the new state.
    void ChangeState(unsigned char player, std::uint8_t newState, float seconds = 0.0f, bool checkCardAfter = false);
    void TriggerJoinGame(unsigned char player);
    void TriggerSelectProfile(unsigned char player);
    void TriggerSelectMemoryCard(unsigned char player);
    void TriggerPreScan(unsigned char player);
    void TriggerPlayerNotinGame(unsigned char player);
    void TriggerFormatMemoryCard(unsigned char player);
    void TriggerNewProfile(unsigned char player);
    void TriggerLoadProfile(unsigned char player);
    void TriggerSaveProfile(unsigned char player);
    void TriggerSaveNewProfile(unsigned char player);
    void TriggerOverwriteNewProfile(unsigned char player);
    void TriggerInitProfile(unsigned char player);
    void TriggerContinueWithoutSaving(unsigned char player);
    void TriggerDeathmatchOptions(unsigned char player);
    void TriggerPlayerCharacter(unsigned char player);
    void TriggerControllerOptions(unsigned char player);
    void TriggerWaitForOtherPlayersToJoin(unsigned char player);
    void TriggerWaitForOtherPlayer(unsigned char player);
    void TriggerNoMemoryCard(unsigned char player);
    void TriggerMemoryCardCorrupt(unsigned char player);
    void TriggerMemoryCardFull(unsigned char player);
    void TriggerMemoryCardMaxProfiles(unsigned char player);
    void TriggerMemoryCardUnformatted(unsigned char player, unsigned char card);
    void TriggerWrongTypeOfMemoryCard(unsigned char player);

    // Drawing helpers of the windows.
    void GiveWarning(float x, float y);
    void MessageBox();
    void TitleBar(std::uint32_t text);
    void Instructions(unsigned char player);
    void DisplayStateOfCard(unsigned char card, float x, float y, int flags);
    // The message of a card that takes no save (no card, damaged,
    // unformatted, of the wrong type, full or holding 8 profiles), else 0.
    std::uint32_t WhyNotSaved(unsigned char card) const;
    void DisplayNumberOfProfiles(unsigned char card, float x, float y, int flags);
    float ProfileFade(float y, unsigned char player) const;
    float CharacterFade(float x) const;
    float EditNameFade(float x) const;
    void PrintEditAvailableChar(unsigned char player, float y);

    // Whether a card holds the profile played (in use, not gone on without
    // saving, of the same name) in its place n.
    bool PlayedProfileOnCard(const Save_Data& played, unsigned char card, unsigned char n) const;

    // The edited name of a player (the name field of its edit record).
    char* EditName(unsigned char player) { return reinterpret_cast<char*>(editRecord[player & 3] + SaveOffset::Name); }

    // ---- window members (per player) ----
    std::uint8_t state[4] = {};
    std::uint8_t step[4] = {};
    float timer[4] = {};
    std::uint8_t answer[4] = {};
    std::uint8_t menuCursor[4] = {};
    std::uint8_t controllerCursor[4] = {};
    float listScroll[4] = {};
    float characterScroll[4] = {};
    float keySlide[4] = {};
    float keyFade[4] = {};
    std::uint8_t done[4] = {};
    std::uint8_t cardCursor[4] = {};
    std::int8_t listCursor[4] = {};
    std::uint8_t overwrite[4] = {};
    std::int8_t keyColumn[4] = {};
    std::int8_t nameCursor[4] = {-1, -1, -1, -1};
    std::uint8_t keyRow[4] = {};
    std::uint8_t nameExists[4] = {};
    float keyScales[4][kKeys] = {};
    std::uint8_t joined[4] = {}; // per window, its player has joined
    // Shared window members.
    std::uint8_t listStill = 1;
    std::uint8_t readyCount = 0;
    float allReadyCounter = 0.0f;

    // ---- card-side members ----
    std::uint8_t scanMode = 0;
    std::uint8_t savingAfterMission = 0;
    std::uint8_t selectedCard[4] = {kNoCard, kNoCard, kNoCard, kNoCard};
    std::uint8_t profileListLength = 0;
    std::uint8_t usableCardCount = 0;
    std::uint8_t defaultCard = 0;
    std::uint8_t checkCard[4] = {};
    std::uint8_t usableCards[kCards] = {};
    std::uint8_t cardBusy[kCards] = {};
    std::uint8_t* iconData = nullptr;
    std::int32_t iconSize = 0;
    std::int32_t waitingForAnswer[kCards] = {};
    Save_Data cardProfiles[8];
    std::uint8_t directory[kDirectoryRecords][kDirectoryBytes] = {};
    std::uint8_t* editRecord[4] = {};
    std::uint8_t profileList[kDirectoryRecords] = {};
    std::uint8_t seen[2][4] = {};
    std::uint8_t allSeen = 0;
    std::int32_t slotCount[2] = {1, 1};
    // The last card-information request's answer fields.
    int lastType = 0, lastFree = 0, lastFormatted = 0;

private:
    // Enters a window state and notes it on the frontend trace.
    void EnterState(unsigned char player, std::uint8_t newState);
    // The directory record under a player's list cursor (the edit record on
    // the new-profile entry).
    std::uint8_t* RecordUnderCursor(unsigned char player);
    // Draws a window's yes/no question.
    void YesNo(unsigned char player, float y);
    // One frame of a timed operation (format 1, load 0, save 2).
    int TimedOperation(unsigned char player, int mode, unsigned char last);
    void DrawProfileList(unsigned char player, unsigned char last);
    int RunWindow(unsigned char player, unsigned char last);
    std::int32_t tracedStatus[kCards] = {-1, -1, -1, -1, -1, -1, -1, -1}; // the frontend trace's last line per card
    // Copies a profile's bytes 0..31 and its play time into a directory record.
    void FillDirectory(std::uint8_t* record, const Save_Data& profile, unsigned char card, unsigned char n);
    int McSync(); // blocking sync: the request's result
};

// Writes the text as two-byte Shift-JIS full-width characters, high byte
// first, after zeroing 64 bytes of the destination (at most 32 characters).
void Ascii2Jis(unsigned char* out, const char* text);
