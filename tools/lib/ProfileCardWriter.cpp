/*
 * Builds a few preset profiles in memory and writes a given one to disk as a memory card folder.
 * The writer checks the card and profile numbers, makes the folder, then writes the icon
 * description, the icon and last the record. It stops at the first failure and leaves what is
 * already written in place. The presets touch no files, so a caller can change one further before
 * writing it.
 */
#include "tools/lib/ProfileCardWriter.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "FrontEnd/MemoryCard.h"
#include "tools/lib/FrontEndWriter.h"

namespace tools {

namespace {

// The objective modes' match options in a profile (float seconds).
constexpr int kProfileBagHoldTarget = 212;
constexpr int kProfileHillMoveInterval = 236;
constexpr int kProfileHillHoldTarget = 240;
constexpr int kProfileFlagTimeLimit = 248;

// A new profile "PLAYER1" in use, last saved at the tests' clock so the card
// comes out the same bytes every time.
Save_Data DatedProfile() {
    Save_Data p;
    p.ResetProfile();
    p.SetName("PLAYER1");
    p.InitProfileForSaving();
    p.SetU32(SaveOffset::Date, 20031231u);
    p.SetF32(SaveOffset::Time, 54245.0f);
    return p;
}

} // namespace

Save_Data GrenadeProfile(const char* name, int grenadeKind) {
    Save_Data p;
    p.ResetProfile();
    p.InitProfileForSaving();
    p.SetName(name);
    p.SetU8(SaveOffset::Equipment + 2, static_cast<std::uint8_t>(grenadeKind));
    return p;
}

Save_Data ContinueProfile() {
    Save_Data p = DatedProfile();
    // A reference, so the setters below change the profile that is returned; a copy would lose
    // them.
    RESTART_INFO& a = p.Restart[0];
    a.SetRestartPoint(2);
    a.SetCountdown(120.0f);
    a.SetContinuesLeft(5);
    a.SetDifficulty(1);
    a.SetCountdownValue(9999);
    a.SetClock(6.25f);
    for (int i = 0; i < 10; ++i) a.SetObjectiveId(i, -1);
    return p;
}

Save_Data ShortTargetsProfile() {
    Save_Data p = DatedProfile();
    p.SetF32(kProfileBagHoldTarget, 30.0f);
    p.SetF32(kProfileHillMoveInterval, 60.0f);
    p.SetF32(kProfileHillHoldTarget, 30.0f);
    p.SetF32(kProfileFlagTimeLimit, 120.0f);
    return p;
}

bool WriteProfileCard(const std::string& cardsFolder, int card, int number, Save_Data profile, std::string* error) {
    // Returns false each time, so a check can report and leave in one statement; the caller may
    // pass a null error to go without the reason.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (card < 0 || card >= Memory_Card::kCards) return fail("card " + std::to_string(card) + " is not 0-7");
    if (number < 0 || number >= 8) return fail("profile " + std::to_string(number) + " is not 0-7");
    // Four cards to each digit: card 5 gives 5 / 4 = 1 and 5 % 4 = 1, so "2B".
    const char label[3] = {static_cast<char>('1' + card / 4), static_cast<char>('A' + card % 4), '\0'};
    // The card's folder names start with '/', the card's root.
    std::string dirName = Memory_Card::MEMORY_CARD_DIR_NAME[number];
    while (!dirName.empty() && dirName.front() == '/') dirName.erase(0, 1);
    // The leading slashes had to go first: joining a path that starts at the root would discard
    // the cards folder and the label before it.
    const std::filesystem::path folder = std::filesystem::path(cardsFolder) / label / dirName;
    std::error_code ec;
    // A folder that already exists is no error, so a card can be written over again.
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail("cannot make " + folder.string() + ": " + ec.message());
    auto write = [&](const std::filesystem::path& path, const void* data, std::size_t size) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (size) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        // Flushing before the test brings out errors still held in the buffer; a failed open shows
        // here too.
        return static_cast<bool>(out.flush());
    };
    std::uint8_t iconSys[Memory_Card::kIconSysBytes];
    Memory_Card::MakeIconSys(iconSys, number);
    if (!write(folder / "icon.sys", iconSys, sizeof iconSys)) return fail("cannot write icon.sys");
    const Bytes icon = FrontEndIconBin();
    if (!write(folder / Memory_Card::iconName, icon.data(), icon.size())) return fail("cannot write the icon");
    profile.SetU8(SaveOffset::ProfileNumber, static_cast<std::uint8_t>(number));
    profile.SetU8(SaveOffset::CardCode, static_cast<std::uint8_t>(card));
    // Taken after the number and card are set, so that it is worked out on the record as it will
    // be written. The profile came by value, so the caller's copy keeps its old fields.
    profile.SetU32(SaveOffset::Checksum, profile.CalcCheckSum());
    if (!write(folder / Memory_Card::MEMORY_CARD_NAME[number], profile.Bytes(), Save_Data::kSize))
        return fail("cannot write the profile's record");
    return true;
}

} // namespace tools
