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
    int LoadProfile(Save_Data* first, unsigned char card);
    bool FormatMemoryCard(unsigned char card);
    void AnalyseProfiles(unsigned char card, bool fromPlayer, bool reload, unsigned char player);
    void AddUpProfiles();
    void ClearProfiles(unsigned char card);
    bool FindEmptyProfile(unsigned char card, unsigned char player);
    void CopyMiniNameIntoProfile(unsigned char player);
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
    const char* DirectoryName(int index) const { return reinterpret_cast<const char*>(directory[index] + SaveOffset::Name); }

    // ---- the windows (least: the card scan of the start-up check) ----
    // Starts the windows: scan mode is the start-up check.
    void InitMemoryCards(bool scan);
    // One frame of a window; in scan mode true once every slot has answered.
    bool UpdateStateMachine(unsigned char player);
    std::uint8_t joined[4] = {}; // per window, its player has joined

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
    std::int32_t tracedStatus[kCards] = {-1, -1, -1, -1, -1, -1, -1, -1}; // the frontend trace's last line per card
    // Copies a profile's bytes 0..31 and its play time into a directory record.
    void FillDirectory(std::uint8_t* record, const Save_Data& profile, unsigned char card, unsigned char n);
    int McSync(); // blocking sync: the request's result
};

// Writes the text as two-byte Shift-JIS full-width characters, high byte
// first, after zeroing 64 bytes of the destination (at most 32 characters).
void Ascii2Jis(unsigned char* out, const char* text);
