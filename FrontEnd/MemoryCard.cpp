// The memory card's card side: the scan, the directory of profiles, saving,
// loading and formatting, the save files' names and "icon.sys".
#include "FrontEnd/MemoryCard.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "FrontEnd/GameInfo.h"
#include "Vorn/FileManager.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "hud/UniCode.h"
#include "platform/ee/kernel.h"
#include "platform/ee/libgraph.h"
#include "platform/ee/mc.h"
#include "platform/ee/mtap.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"

// Tracks eight card places, two ports of four slots, and moves profiles between the cards, a
// directory of short records and the game's profile array. CheckWhichCardsArePluggedIn is meant to
// be called repeatedly: it keeps one information request in flight, and when a card has changed it
// reloads that card's profiles into cardProfiles, from which AnalyseProfiles fills the directory
// and AddUpProfiles builds the list. Saving, loading and formatting instead wait for each request
// to finish. They begin with ClearSyncs, which drops the scan's pending answer, so that no result
// is taken for another request's.
Memory_Card::Card Memory_Card::CardInfo[Memory_Card::kCards];
std::uint8_t Memory_Card::InitDone = 0;
const char Memory_Card::MEMORY_CARD_DIR_NAME[8][32] = {
    "/BASLUS-00000VEXA:QLM1", "/BASLUS-00000VEXA:QLM2", "/BASLUS-00000VEXA:QLM3", "/BASLUS-00000VEXA:QLM4",
    "/BASLUS-00000VEXA:QLM5", "/BASLUS-00000VEXA:QLM6", "/BASLUS-00000VEXA:QLM7", "/BASLUS-00000VEXA:QLM8"};
// The data file inside a folder bears the folder's own name without the slash, so profile n is
// found at MEMORY_CARD_DIR_NAME[n], a slash and MEMORY_CARD_NAME[n].
const char Memory_Card::MEMORY_CARD_NAME[8][32] = {
    "BASLUS-00000VEXA:QLM1", "BASLUS-00000VEXA:QLM2", "BASLUS-00000VEXA:QLM3", "BASLUS-00000VEXA:QLM4",
    "BASLUS-00000VEXA:QLM5", "BASLUS-00000VEXA:QLM6", "BASLUS-00000VEXA:QLM7", "BASLUS-00000VEXA:QLM8"};
const char Memory_Card::iconName[] = "icon.bin";

namespace {

// The card's diagnostic lines go to the console's debug channel.
__attribute__((format(printf, 1, 2))) void Debug(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    platform::ConsoleVPrintf(1, fmt, args);
    va_end(args);
}

bool CardTrace() { return platform::TraceOn("frontend"); }

// Writes two characters and a terminator, so out needs three bytes. Card 5 is port 1, slot 1, and
// gives "2B".
const char* CardLabel(unsigned char card, char* out) {
    out[0] = static_cast<char>('1' + card / 4);
    out[1] = static_cast<char>('A' + card % 4);
    out[2] = '\0';
    return out;
}

const char* StatusName(int status) {
    switch (status) {
    case Memory_Card::kUsable: return "usable";
    case Memory_Card::kNone: return "none";
    case Memory_Card::kCorrupt: return "corrupt";
    case Memory_Card::kFull: return "full";
    case Memory_Card::kUnformatted: return "unformatted";
    case Memory_Card::kWrongType: return "wrong type";
    default: return "?";
    }
}

// Full-width forms of the printable characters other than digits and
// letters, in character order over space-slash, colon-at, bracket-grave and
// brace-tilde.
constexpr unsigned short kJisPunctuation[33] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169, 0x816A, 0x8196,
    0x817B, 0x8143, 0x817C, 0x8144, 0x815E, 0x8146, 0x8147, 0x8171, 0x8181, 0x8172, 0x8148,
    0x8197, 0x816D, 0x818F, 0x816E, 0x814F, 0x8151, 0x8165, 0x816F, 0x8162, 0x8170, 0x8150};

void PutF32(std::uint8_t* b, int at, float v) { SaveBytes::SetF32(b, at, v); }

} // namespace

// Writes two bytes per character, high byte first: 'B' becomes 0x8261, stored as 0x82 0x61. The
// buffer must hold 64 bytes; a text of 32 characters or more fills it with no terminator, and a
// null text leaves it all zero.
void Ascii2Jis(unsigned char* out, const char* text) {
    std::memset(out, 0, 64);
    for (int i = 0; text && text[i] && i < 32; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        unsigned short code = 0x8140; // outside the printable range: a full-width space
        // The table packs its four ranges end to end: 16 entries from 0x20, 7 from 0x3A at index
        // 16, 6 from 0x5B at 23 and 4 from 0x7B at 29. '@' is therefore 16 + 6 = 22 and '~' is 29
        // + 3 = 32, the last entry.
        if (c >= '0' && c <= '9')
            code = static_cast<unsigned short>(0x824F + (c - '0'));
        else if (c >= 'A' && c <= 'Z')
            code = static_cast<unsigned short>(0x8260 + (c - 'A'));
        else if (c >= 'a' && c <= 'z')
            code = static_cast<unsigned short>(0x8281 + (c - 'a'));
        else if (c >= 0x20 && c <= 0x2F)
            code = kJisPunctuation[c - 0x20];
        else if (c >= 0x3A && c <= 0x40)
            code = kJisPunctuation[16 + c - 0x3A];
        else if (c >= 0x5B && c <= 0x60)
            code = kJisPunctuation[23 + c - 0x5B];
        else if (c >= 0x7B && c <= 0x7E)
            code = kJisPunctuation[29 + c - 0x7B];
        out[2 * i] = static_cast<unsigned char>(code >> 8);
        out[2 * i + 1] = static_cast<unsigned char>(code & 0xFF);
    }
}

// Fills the block that the console's browser reads to show a save. The buffer must hold
// kIconSysBytes; clearing it first leaves the unwritten fields and the tails of the strings at
// zero.
void Memory_Card::MakeIconSys(std::uint8_t* b, int profile) {
    std::memset(b, 0, kIconSysBytes);
    std::memcpy(b, "PS2D", 4);
    SaveBytes::SetU16(b, 4, 0);
    // The byte offset in the title where its second line starts. The title made below has 9
    // characters, 18 bytes, so it stays on the first line.
    SaveBytes::SetU16(b, 6, 32);
    SaveBytes::SetU32(b, 8, 0);
    SaveBytes::SetU32(b, 12, 128);
    for (int corner = 0; corner < 4; ++corner)
        for (int c = 0; c < 3; ++c) SaveBytes::SetU32(b, 16 + corner * 16 + c * 4, 128);
    const float directions[3][4] = {{0.5f, 0.5f, 0.5f, 0.0f}, {0.0f, -0.4f, -0.1f, 0.0f}, {-0.5f, -0.5f, 0.5f, 0.0f}};
    const float colours[3][4] = {{0.707f, 0.707f, 0.707f, 0.0f}, {}, {}};
    // Three lights of four floats each: the directions fill bytes 80 to 127 and the colours 128 to
    // 175. Only the first light has a colour other than black.
    for (int l = 0; l < 3; ++l)
        for (int c = 0; c < 4; ++c) {
            PutF32(b, 80 + l * 16 + c * 4, directions[l][c]);
            PutF32(b, 128 + l * 16 + c * 4, colours[l][c]);
        }
    for (int c = 0; c < 3; ++c) PutF32(b, 176 + c * 4, 0.5f);
    char title[16];
    std::snprintf(title, sizeof title, "VEXA:QLM%d", (profile & 7) + 1);
    unsigned char jis[64];
    Ascii2Jis(jis, title);
    std::memcpy(b + 192, jis, 64); // 68 bytes, the last four 0
    // Three file name fields, 64 bytes apart, for the icon in its list, copy and delete views; all
    // of them name the same file. The copy includes the terminator.
    for (int at : {260, 324, 388}) std::memcpy(b + at, iconName, sizeof iconName);
}

Memory_Card::Memory_Card() {
    // The records after the 64 card ones (8 cards by 8 profiles) hold the name each player is
    // editing. AddUpProfiles lists them as 0x40 and up, which are the same indices.
    for (int p = 0; p < 4; ++p) editRecord[p] = directory[64 + p];
}

Memory_Card::~Memory_Card() { FreeIcons(); }

// ---- icons ---------------------------------------------------------------------

void Memory_Card::LoadIcons() {
    FreeIcons();
    Vorn::IFileManager* files = theVorn ? theVorn->GetFileManager() : nullptr;
    if (!files) return;
    char name[64];
    std::snprintf(name, sizeof name, "FRONTENDGUI\\%s", iconName);
    Vorn::IFile* file = files->OpenFile(name, Vorn::kResourceFile);
    if (!file) return;
    std::uint8_t word[4];
    // The entry is a 4-byte length followed by the icon itself, so an entry of 100 bytes may state
    // a length of at most 96. Below 4 bytes the unsigned entry - 4 wraps, which is why the size is
    // also tested by itself.
    const unsigned entry = file->GetSize();
    if (file->Read(word, 4)) {
        const std::int32_t length = static_cast<std::int32_t>(SaveBytes::U32(word, 0));
        // A length of 0 or less, or past the entry, loads nothing: saves
        // then write an empty "icon.bin".
        if (length <= 0 || static_cast<unsigned>(length) > entry - 4 || entry < 4) {
            platform::ConsoleError("FRONTENDGUI\\%s: icon length %d does not fit its entry of %u bytes\n", iconName,
                                   static_cast<int>(length), entry);
        } else {
            iconData = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(length)];
            if (iconData && file->Read(iconData, length)) {
                // Set only after a full read, so iconSize is not 0 only while iconData holds that
                // many bytes.
                iconSize = length;
            } else {
                delete[] iconData;
                iconData = nullptr;
            }
        }
    }
    delete file;
}

void Memory_Card::FreeIcons() {
    delete[] iconData;
    iconData = nullptr;
    iconSize = 0;
}

// ---- requests --------------------------------------------------------------------

int Memory_Card::McSync() {
    int cmd = 0, result = -1;
    if (sceMcSync(0, &cmd, &result) != sceMcExecFinish) return -1;
    return result;
}

// Waits for whatever is in flight and throws its answer away. A card that was being asked is
// simply asked again by a later scan.
void Memory_Card::ClearSyncs() {
    for (std::int32_t& w : waitingForAnswer) w = 0;
    int cmd = 0, result = 0;
    sceMcSync(0, &cmd, &result);
}

bool Memory_Card::NobodyWaitingForSync() const {
    for (std::int32_t w : waitingForAnswer)
        if (w) return false;
    return true;
}

bool Memory_Card::SaveGameExistsOnMemoryCard(unsigned char card, unsigned char profile) {
    if (card >= kCards || profile >= 8) return false;
    ClearSyncs();
    char path[80];
    std::snprintf(path, sizeof path, "%s/%s", MEMORY_CARD_DIR_NAME[profile], MEMORY_CARD_NAME[profile]);
    // Each request returns 0 when it was sent, and only then is there a result to wait for.
    // Opening the data file for reading is the whole test; its contents are not looked at.
    const int fd = sceMcOpen(card / 4, card % 4, path, SCE_RDONLY) == 0 ? McSync() : -1;
    if (fd < 0) {
        Debug("***** No save game on memory card : %d\n", card);
        return false;
    }
    if (sceMcClose(fd) == 0) McSync();
    return true;
}

// Writes the record in the player's active slot to the chosen card. If the data file is there,
// only that file is rewritten; otherwise the folder, "icon.sys", the icon and the data file are
// made in that order. Any step that fails ends the save with false.
bool Memory_Card::SaveProfile(unsigned char player) {
    if (player >= 4 || !pGameInfo) return false;
    const unsigned char n = pGameInfo->ActiveProfileSlot[player];
    const unsigned char card = selectedCard[player];
    char label[3];
    // No card chosen: nothing to save to.
    if (card >= kCards || n >= 8) {
        if (CardTrace()) scePrintf("frontend: save of player %d: no card chosen\n", player + 1);
        return false;
    }
    const int port = card / 4, slot = card % 4;
    Save_Data& profile = pGameInfo->Profile[n];
    auto fail = [&](const char* what) {
        if (CardTrace()) scePrintf("frontend: save of profile %d on card %s failed (%s)\n", n + 1, CardLabel(card, label), what);
        return false;
    };
    // Sends one request and waits for it; a negative result ends the save.
    auto run = [&](int sent) { return sent == 0 ? McSync() : -1; };
    auto writeFile = [&](const char* path, int mode, const void* data, int size) {
        // The file is closed even after a failed write, so no descriptor stays open; the write and
        // the close must both succeed.
        const int fd = run(sceMcOpen(port, slot, path, mode));
        if (fd < 0) return false;
        const int written = run(sceMcWrite(fd, data, size));
        const int closed = run(sceMcClose(fd));
        return written >= 0 && closed >= 0;
    };
    char dataPath[80];
    std::snprintf(dataPath, sizeof dataPath, "%s/%s", MEMORY_CARD_DIR_NAME[n], MEMORY_CARD_NAME[n]);
    ClearSyncs();
    // Every file is written whole (SCE_TRUNC): a data file found longer than
    // its record is cut to the record, not left with a stale tail. The card
    // keeps the old file until the new one is complete.
    if (SaveGameExistsOnMemoryCard(card, n)) {
        // The checksum is part of the record, so it has to be set after the last change to the
        // profile and before the bytes go out.
        profile.SetU32(SaveOffset::Checksum, profile.CalcCheckSum());
        if (!writeFile(dataPath, SCE_WRONLY | SCE_TRUNC, profile.Bytes(), Save_Data::kSize)) return fail("data file");
    } else {
        const int made = run(sceMcMkdir(port, slot, MEMORY_CARD_DIR_NAME[n]));
        // Only these results stop the save. Others, such as -4, go on to the file writes, which
        // then decide; made is 0 only when this call created the folder, and failMade depends on
        // that.
        if (made == -2 || made == -3 || made == -5 || made < -9) {
            Debug("couldn't create directory\n");
            return fail("directory");
        }
        // A save that fails in the folder it made removes the folder and
        // what it wrote there, so that no folder holding part of a profile
        // (an icon without its data file) is left on the card. A folder
        // that was there already keeps what it held.
        auto failMade = [&](const char* what) {
            if (made == 0) {
                char path[80];
                // The files go first because the card does not delete a folder that still holds
                // something. Results are ignored: a file that was never written has nothing to
                // remove.
                for (const char* file : {"icon.sys", iconName, MEMORY_CARD_NAME[n]}) {
                    std::snprintf(path, sizeof path, "%s/%s", MEMORY_CARD_DIR_NAME[n], file);
                    run(sceMcDelete(port, slot, path));
                }
                run(sceMcDelete(port, slot, MEMORY_CARD_DIR_NAME[n]));
            }
            return fail(what);
        };
        std::uint8_t iconSys[kIconSysBytes];
        MakeIconSys(iconSys, n);
        char path[80];
        std::snprintf(path, sizeof path, "%s/icon.sys", MEMORY_CARD_DIR_NAME[n]);
        if (!writeFile(path, SCE_CREAT | SCE_RDWR | SCE_TRUNC, iconSys, kIconSysBytes)) return failMade("icon.sys");
        std::snprintf(path, sizeof path, "%s/%s", MEMORY_CARD_DIR_NAME[n], iconName);
        // Without a loaded icon this writes no bytes, and the save still counts as complete.
        if (!writeFile(path, SCE_CREAT | SCE_RDWR | SCE_TRUNC, iconData, iconData ? iconSize : 0))
            return failMade("icon.bin");
        profile.SetU32(SaveOffset::Checksum, profile.CalcCheckSum());
        // The data file comes last, and it is the file SaveGameExistsOnMemoryCard looks for, so a
        // profile is found only once its icon files have been written.
        if (!writeFile(dataPath, SCE_CREAT | SCE_RDWR | SCE_TRUNC, profile.Bytes(), Save_Data::kSize))
            return failMade("data file");
    }
    Debug("Save completed, NO PROBLEMO!\n");
    if (CardTrace()) scePrintf("frontend: saved profile %d \"%s\" on card %s\n", n + 1, profile.Name().c_str(), CardLabel(card, label));
    return true;
}

// Reads the card's eight possible profiles into an array of eight records starting at first.
// Returns 0 when all were tried, even if none was found, and 2 when the card needs attention;
// CheckForBadMemoryCard turns the 2 into a corrupt status.
int Memory_Card::LoadProfile(Save_Data* first, unsigned char card) {
    if (card >= kCards || !first) return 0;
    ClearSyncs();
    char label[3];
    for (int n = 0; n < 8; ++n) {
        char path[80];
        std::snprintf(path, sizeof path, "%s/%s", MEMORY_CARD_DIR_NAME[n], MEMORY_CARD_NAME[n]);
        const int fd = sceMcOpen(card / 4, card % 4, path, SCE_RDONLY) == 0 ? McSync() : -1;
        // A card whose folder waits beside it, where a format that did not
        // finish left it, reads nothing: a failed load (2), which marks the
        // card damaged, not a card without profiles that a save would
        // start afresh.
        if (fd == platform::mc::kNeedsAttention) {
            if (CardTrace()) scePrintf("frontend: card %s needs attention: its profiles are not read\n", CardLabel(card, label));
            return 2;
        }
        // A missing profile does not end the search, as the used places on a card need not be next
        // to each other.
        if (fd < 0) continue;
        // Each file is read here first, so a read that fails or falls short cannot leave half a
        // profile in the caller's record.
        static std::uint8_t buffer[Save_Data::kSize];
        const int got = sceMcRead(fd, buffer, Save_Data::kSize) == 0 ? McSync() : -1;
        if (sceMcClose(fd) == 0) McSync();
        // A file that reads short is left out: the record stays as it was.
        if (got != Save_Data::kSize) {
            platform::ConsoleError("memory card %s: profile %d reads %d of %d bytes; left out\n", CardLabel(card, label),
                                   n + 1, got < 0 ? 0 : got, Save_Data::kSize);
            continue;
        }
        Save_Data& record = first[n];
        std::memcpy(record.Bytes(), buffer, Save_Data::kSize);
        // A whole file without the profile's version tag (blank or foreign
        // bytes) is listed as no profile: said as a short file is.
        if (record.U32(SaveOffset::Version) != Save_Data::kVersionTag)
            platform::ConsoleError("memory card %s: profile %d has no profile's version tag (0x%08x); left out\n",
                                   CardLabel(card, label), n + 1, static_cast<unsigned>(record.U32(SaveOffset::Version)));
        const std::uint32_t saved = record.U32(SaveOffset::Checksum), sum = record.CalcCheckSum();
        if (saved != sum)
            Debug("Profile (%d), checksums don't match! (saved: %d true:%d)\n", n, static_cast<int>(saved),
                  static_cast<int>(sum));
        if (CardTrace())
            scePrintf("frontend: card %s profile %d \"%.8s\" loaded%s\n", CardLabel(card, label), n + 1, record.Name().c_str(),
                      saved != sum ? " (checksum mismatch)" : "");
    }
    return 0;
}

// Reports only whether the format worked. It changes neither the card's status nor its directory
// records.
bool Memory_Card::FormatMemoryCard(unsigned char card) {
    if (card >= kCards) return false;
    ClearSyncs();
    const int result = sceMcFormat(card / 4, card % 4) == 0 ? McSync() : -1;
    char label[3];
    if (CardTrace()) scePrintf("frontend: format of card %s: %d\n", CardLabel(card, label), result);
    if (result >= 0) {
        Debug("FORMAT SUCCESSFUL\n");
        return true;
    }
    Debug("Failed to format (ret = %d)\n", result);
    return false;
}

// ---- the directory --------------------------------------------------------------

void Memory_Card::FillDirectory(std::uint8_t* record, const Save_Data& profile, unsigned char card, unsigned char n) {
    // A directory record is the first kDirectoryBytes of a profile, which is why the SaveOffset
    // positions serve for both. Byte 0 is the in-use mark.
    std::memcpy(record, profile.Bytes(), kDirectoryBytes);
    record[0] = 1;
    record[SaveOffset::CardCode] = card;
    record[SaveOffset::ProfileNumber] = n;
    // Names are cut at byte 13: at most 8 characters.
    record[SaveOffset::Name + SaveOffset::NameBytes - 1] = 0;
}

void Memory_Card::AnalyseProfiles(unsigned char card, bool fromPlayer, bool reload, unsigned char player) {
    // A bad card gets no records here; the callers clear its old ones beforehand.
    if (card >= kCards || BadMemoryCard(card) || !pGameInfo) return;
    // There are two sources. Without fromPlayer the records come from cardProfiles, which must
    // hold this card's profiles, and only when reload says they were just read; with it, one
    // record comes from the player's active profile.
    if (!fromPlayer) {
        if (!reload) return;
        for (int n = 0; n < 8; ++n) {
            Save_Data& buffer = cardProfiles[n];
            std::uint8_t* record = directory[card * 8 + n];
            if (buffer.U8(SaveOffset::InUse) && buffer.U32(SaveOffset::Version) == Save_Data::kVersionTag) {
                buffer.SetU8(SaveOffset::CardCode, card);
                FillDirectory(record, buffer, card, static_cast<unsigned char>(n));
                // Movies are only ever added, so one unlocked by a profile on any card stays
                // unlocked here after that card is gone.
                pGameInfo->UnlockedBioMovies |= buffer.U8(SaveOffset::UnlockedMovies);
            } else {
                record[0] = 0;
            }
        }
        return;
    }
    if (player >= 4) return;
    // The player must already have been given an active profile when fromPlayer is used.
    const Save_Data& active = *pGameInfo->ActiveProfile[player];
    const unsigned char n = pGameInfo->ActiveProfileSlot[player];
    if (!active.U8(SaveOffset::InUse) || n >= 8) return;
    FillDirectory(directory[card * 8 + n], active, card, n);
    pGameInfo->UnlockedBioMovies |= active.U8(SaveOffset::UnlockedMovies);
}

// Rebuilds the list shown to the players: the used records in card order, then the edit records.
// Profiles 0 and 3 on card 0 and profile 1 on card 4 give 0, 3, 33, then 64.
void Memory_Card::AddUpProfiles() {
    int length = 0;
    for (int card = 0; card < kCards; ++card) {
        int count = 0;
        for (int n = 0; n < 8; ++n) {
            if (!directory[card * 8 + n][0]) continue;
            profileList[length++] = static_cast<std::uint8_t>(card * 8 + n);
            ++count;
        }
        CardInfo[card].profileCount = static_cast<std::uint8_t>(count);
    }
    const int last = pGameInfo ? pGameInfo->NumberOfFrontEndWindows() : 0;
    for (int w = 0; w <= last && length + w < kDirectoryRecords; ++w)
        profileList[length + w] = static_cast<std::uint8_t>(0x40 + w);
    // Counts the saved profiles and one edit entry, whatever the number of windows.
    // DoesProfileNameExist relies on that 1 when it stops before the last entry.
    profileListLength = static_cast<std::uint8_t>(length + 1);
}

void Memory_Card::ClearProfiles(unsigned char card) {
    if (card >= kCards) return;
    for (int n = 0; n < 8; ++n) directory[card * 8 + n][0] = 0;
}

void Memory_Card::RescanProfiles(unsigned char card) {
    if (card >= kCards) return;
    // Cleared before anything is read, so a card that is gone, not ready or corrupt ends up with
    // no profiles listed.
    ClearProfiles(card);
    for (Save_Data& buffer : cardProfiles) buffer.ResetProfile();
    if (CardInfo[card].present && CardInfo[card].ready) {
        // The load result has to be judged before AnalyseProfiles runs, because AnalyseProfiles
        // skips a card marked corrupt.
        CheckForBadMemoryCard(card, static_cast<unsigned char>(LoadProfile(cardProfiles, card)));
        AnalyseProfiles(card, false, true, 0);
    }
    AddUpProfiles();
}

// The whole record is overwritten, name, card and number included, so the caller sets those
// afterwards.
void Memory_Card::CarryPlayedProfile(Save_Data& to, const Save_Data& played) {
    std::memcpy(to.Bytes(), played.Bytes(), Save_Data::kSize);
    to.InitProfileForSaving();
    to.SetU8(SaveOffset::NoSave, 0);
}

// True only when the played profile may be saved, came from this card and still has the same name
// as the record in place n. A different card put in the same slot is normally told apart by the
// name.
bool Memory_Card::PlayedProfileOnCard(const Save_Data& played, unsigned char card, unsigned char n) const {
    if (card >= kCards || n >= 8) return false;
    const std::uint8_t* record = directory[card * 8 + n];
    return record[0] != 0 && played.U8(SaveOffset::InUse) != 0 && played.U8(SaveOffset::NoSave) == 0 &&
           played.U8(SaveOffset::CardCode) == card && Save_Data::FieldName(record + SaveOffset::Name) == played.Name();
}

// Takes the first free place on the card and uses the same number for the directory record, the
// game's profile and, when saved, the folder. It changes the player's active profile, so a false
// result, which comes before any change, leaves everything as it was.
bool Memory_Card::FindEmptyProfile(unsigned char card, unsigned char player) {
    if (card >= kCards || player >= 4 || !pGameInfo) return false;
    int n = 0;
    while (n < 8 && directory[card * 8 + n][0]) ++n;
    if (n == 8) return false;
    std::uint8_t* record = directory[card * 8 + n];
    record[0] = 1;
    record[SaveOffset::CardCode] = card;
    record[SaveOffset::ProfileNumber] = static_cast<std::uint8_t>(n);
    // After a mission the new profile carries the mission's record.
    Save_Data played;
    if (savingAfterMission) {
        const Save_Data& active = *pGameInfo->ActiveProfile[player];
        std::memcpy(record + 4, active.Bytes() + 4, kDirectoryBytes - 4);
        // Copied aside before the reset below, since the active profile may be the very record
        // that is about to be cleared.
        std::memcpy(played.Bytes(), active.Bytes(), Save_Data::kSize);
    }
    pGameInfo->ActiveProfileSlot[player] = static_cast<std::uint8_t>(n);
    pGameInfo->ActiveProfile[player] = &pGameInfo->Profile[n];
    Save_Data& profile = pGameInfo->Profile[n];
    profile.ResetProfile();
    if (savingAfterMission) CarryPlayedProfile(profile, played);
    // Number and card are set after the carried record, which brought its own values along. The
    // name comes last because it is written through the new active profile.
    profile.SetU8(SaveOffset::ProfileNumber, static_cast<std::uint8_t>(n));
    profile.SetU8(SaveOffset::CardCode, card);
    CopyMiniNameIntoProfile(player);
    return true;
}

void Memory_Card::CopyMiniNameIntoProfile(unsigned char player) {
    if (player >= 4 || !pGameInfo) return;
    char name[SaveOffset::NameBytes];
    std::memcpy(name, editRecord[player] + SaveOffset::Name, SaveOffset::NameBytes);
    name[SaveOffset::NameBytes - 1] = '\0';
    pGameInfo->ActiveProfile[player]->SetName(name);
}

// Compares the edited name with the listed profiles of every card. The whole fixed-length field
// must be equal, including the bytes after the terminator.
bool Memory_Card::DoesProfileNameExist(unsigned char player) const {
    if (player >= 4) return false;
    const std::uint8_t* edit = editRecord[player];
    for (int i = 0; i + 1 < profileListLength; ++i) {
        const int entry = profileList[i];
        if (entry >= 64) continue;
        const std::uint8_t* record = directory[entry];
        if (record == edit) continue;
        if (std::memcmp(record + SaveOffset::Name, edit + SaveOffset::Name, SaveOffset::NameBytes) == 0) return true;
    }
    return false;
}

bool Memory_Card::CheckForBadMemoryCard(unsigned char card, unsigned char loadResult) {
    if (card >= kCards || loadResult < 2) return false;
    CardInfo[card].status = kCorrupt;
    return true;
}

// The buffer must hold 64 units: up to 60 of text, then a blank, a digit, a letter and the
// terminator. The letter appears only when the port has two slots or more; a card out of range
// gives the text alone.
void Memory_Card::CreateMemoryUnitName(unsigned short* out, unsigned char card) const {
    int i = 0;
    if (pUniCode) {
        if (const char16_t* text = pUniCode->PrintedString(0x47C10118u))
            for (; text[i] && i < 60; ++i) out[i] = static_cast<unsigned short>(text[i]);
    }
    if (card < kCards) {
        out[i++] = ' ';
        out[i++] = static_cast<unsigned short>('1' + card / 4);
        if (slotCount[card / 4] >= 2) out[i++] = static_cast<unsigned short>('A' + card % 4);
    }
    out[i] = 0;
}

void Memory_Card::SetSlotName(unsigned char card) const {
    if (!pUniCode || card >= kCards) return;
    // The port's digit, and the slot's letter behind a multitap: "slot 1A",
    // "slot 2" (no blank where there is no letter: the messages go on
    // with their own blank or stop).
    const char16_t label[3] = {static_cast<char16_t>('1' + card / 4),
                               static_cast<char16_t>(slotCount[card / 4] >= 2 ? 'A' + card % 4 : 0), 0};
    pUniCode->FillinString(0, label);
}

// ---- statuses ------------------------------------------------------------------

bool Memory_Card::BadMemoryCard(unsigned char card) {
    if (card >= kCards) return false;
    const int s = CardInfo[card].status;
    return s == kCorrupt || s == kUnformatted || s == kWrongType;
}

bool Memory_Card::MemoryCardFull(unsigned char card) { return card < kCards && CardInfo[card].status == kFull; }

bool Memory_Card::SaveGameFull(unsigned char card) { return card < kCards && CardInfo[card].profileCount >= 8; }

// Both limits apply: the status must not rule the card out, and fewer than eight profiles may be
// listed. A card with room in its directory is still refused when its status is full.
bool Memory_Card::AnyFreeSpaceOnMemoryCard(unsigned char card) {
    if (card >= kCards) return false;
    const int s = CardInfo[card].status;
    if (s == kNone || s == kCorrupt || s == kFull || s == kUnformatted || s == kWrongType) return false;
    return CardInfo[card].profileCount < 8;
}

bool Memory_Card::AnyFreeSpacesToSave() {
    for (unsigned char c = 0; c < kCards; ++c)
        if (AnyFreeSpaceOnMemoryCard(c)) return true;
    return false;
}

// ---- the scan ------------------------------------------------------------------

void Memory_Card::CheckWhichCardsArePluggedIn() {
    defaultCard = kNoCard;
    allSeen = 1;
    // InitDone is static, so the libraries are started once for all objects of the class. Ports 2
    // and 3 are the multitap's numbers for the two memory card ports.
    if (!InitDone) {
        InitDone = 1;
        sceMtapPortOpen(2);
        sceMtapPortOpen(3);
        sceMcInit();
        sceMtapGetConnection(2);
        sceMtapGetConnection(3);
        sceGsSyncV(0);
    }
    // The slot counts change only between requests. If a count shrank while one of its cards was
    // being asked, that slot would drop out of the loop, its answer would never be fetched and no
    // further request could be sent.
    if (NobodyWaitingForSync())
        for (int port = 0; port < 2; ++port) {
            const int max = sceMcGetSlotMax(port);
            // A count above 4 counts as 4.
            slotCount[port] = max < 1 ? 1 : max > 4 ? 4 : max;
        }
    char label[3];
    for (int port = 0; port < 2; ++port) {
        for (int slot = slotCount[port]; slot < 4; ++slot) {
            Card& c = CardInfo[port * 4 + slot];
            c.status = kNone;
            c.present = 0;
            c.ready = 0;
        }
        for (int slot = 0; slot < slotCount[port]; ++slot) {
            const unsigned char card = static_cast<unsigned char>(port * 4 + slot);
            Card& c = CardInfo[card];
            // The buffers are shared by all the cards, so they are emptied before each one;
            // otherwise profiles of the card before could be listed under this one.
            for (Save_Data& buffer : cardProfiles) buffer.ResetProfile();
            bool reload = false;
            // Tested before this pass can take an answer, so allSeen stays 1 only from the pass
            // after the last slot was first answered.
            if (!seen[port][slot]) allSeen = 0;
            if (waitingForAnswer[card]) {
                int cmd = 0, answer = 0;
                // Mode 1 only looks and returns at once, unlike McSync; an unfinished request is
                // tried again on the next call.
                if (sceMcSync(1, &cmd, &answer) == sceMcExecFinish) {
                    waitingForAnswer[card] = 0;
                    // Any answer but 0 means the card is not the one known before, so its old
                    // profiles go and the directory is read again.
                    if (answer != 0) {
                        ClearProfiles(card);
                        reload = true;
                    }
                    switch (answer) {
                    // A formatted card that is new to the slot: the only answer for which the
                    // profiles are loaded. A failed load replaces the usable status with corrupt.
                    case -1:
                        c.status = kUsable;
                        c.ready = 1;
                        c.present = 1;
                        CheckForBadMemoryCard(card, static_cast<unsigned char>(LoadProfile(cardProfiles, card)));
                        break;
                    // The same card as last time: its status and its listed profiles are kept and
                    // nothing is loaded.
                    case 0:
                        c.ready = 1;
                        c.present = 1;
                        break;
                    case -2:
                        c.status = kUnformatted;
                        c.ready = 0;
                        c.present = 1;
                        break;
                    case -5:
                        // Forced to 1 so that the test for an unformatted card below does not
                        // replace the wrong type status.
                        lastFormatted = 1;
                        c.status = kWrongType;
                        c.ready = 0;
                        c.present = 1;
                        break;
                    default:
                        c.status = kNone;
                        c.ready = 0;
                        c.present = 0;
                        break;
                    }
                    seen[port][slot] = 1;
                    c.freeSpace = 8000;
                    c.capacity = 8000;
                    if (c.present) {
                        if (defaultCard == kNoCard) defaultCard = card;
                        if (!lastFormatted) {
                            c.status = kUnformatted;
                            c.ready = 0;
                        }
                        // Only a ready card takes over the reported free space; the others keep
                        // the 8000 set above.
                        if (c.ready) c.freeSpace = lastFree;
                        if (c.freeSpace < kFullBelow) c.status = kFull;
                    }
                }
            } else if (NobodyWaitingForSync()) {
                // The library fills lastType, lastFree and lastFormatted when the request
                // finishes. One set of fields serves all the cards only because a single request
                // is in flight at a time.
                if (sceMcGetInfo(port, slot, &lastType, &lastFree, &lastFormatted) == 0) waitingForAnswer[card] = 1;
            }
            if (c.present && defaultCard == kNoCard) defaultCard = card;
            AnalyseProfiles(card, false, reload, 0);
            // Traced only when the status changes, as this line is passed on every scan.
            if (seen[port][slot] && c.status != tracedStatus[card]) {
                if (CardTrace())
                    scePrintf("frontend: card %s %s (%d free clusters)\n", CardLabel(card, label),
                              StatusName(c.status), static_cast<int>(c.freeSpace));
                tracedStatus[card] = c.status;
            }
        }
    }
    // Done once after all the slots, since the list runs across all the cards.
    AddUpProfiles();
    usableCardCount = 0;
    // Lists every card that is present, including unformatted and corrupt ones, so a caller still
    // has to check the status.
    for (unsigned char card = 0; card < kCards; ++card)
        if (CardInfo[card].present) usableCards[usableCardCount++] = card;
    // With no card present the default falls back to the first place, so it is a valid index after
    // each scan but does not prove that a card is there.
    if (defaultCard == kNoCard) defaultCard = 0;
}
