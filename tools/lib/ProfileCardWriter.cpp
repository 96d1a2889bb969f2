#include "tools/lib/ProfileCardWriter.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "FrontEnd/MemoryCard.h"
#include "tools/lib/FrontEndWriter.h"

namespace tools {

namespace {

// The objective modes' match options in a profile (float seconds).
constexpr int kProfileBagHoldTarget = 212;
constexpr int kProfileHillMoveInterval = 236;
constexpr int kProfileHillHoldTarget = 240;
constexpr int kProfileFlagTimeLimit = 248;

bool WriteCardFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

} // namespace

bool WriteProfileToCard(const std::string& cardDir, int number, Save_Data profile, std::string& error) {
    if (number < 1 || number > 8) {
        error = "profile number " + std::to_string(number) + " outside 1-8";
        return false;
    }
    const int n = number - 1;
    // The folder names start with '/', as the card paths do.
    const std::filesystem::path folder = std::filesystem::path(cardDir) / (Memory_Card::MEMORY_CARD_DIR_NAME[n] + 1);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot make " + folder.string() + ": " + ec.message();
        return false;
    }
    std::uint8_t iconSys[Memory_Card::kIconSysBytes];
    Memory_Card::MakeIconSys(iconSys, n);
    const Bytes icon = FrontEndIconBin();
    profile.SetU32(SaveOffset::Checksum, profile.CalcCheckSum());
    return WriteCardFile(folder / "icon.sys", iconSys, sizeof iconSys, error) &&
           WriteCardFile(folder / Memory_Card::iconName, icon.data(), icon.size(), error) &&
           WriteCardFile(folder / Memory_Card::MEMORY_CARD_NAME[n], profile.Bytes(), Save_Data::kSize, error);
}

Save_Data ContinueProfile() {
    Save_Data p;
    p.ResetProfile();
    p.SetName("PLAYER1");
    p.InitProfileForSaving();
    // The date and time of its last save: the tests' clock, so the card
    // comes out the same bytes every time.
    p.SetU32(SaveOffset::Date, 20031231u);
    p.SetF32(SaveOffset::Time, 54245.0f);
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
    Save_Data p;
    p.ResetProfile();
    p.SetName("PLAYER1");
    p.InitProfileForSaving();
    p.SetU32(SaveOffset::Date, 20031231u);
    p.SetF32(SaveOffset::Time, 54245.0f);
    p.SetF32(kProfileBagHoldTarget, 30.0f);
    p.SetF32(kProfileHillMoveInterval, 60.0f);
    p.SetF32(kProfileHillHoldTarget, 30.0f);
    p.SetF32(kProfileFlagTimeLimit, 120.0f);
    return p;
}

} // namespace tools
