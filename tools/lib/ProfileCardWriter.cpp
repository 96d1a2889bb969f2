#include "tools/lib/ProfileCardWriter.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "FrontEnd/MemoryCard.h"

namespace tools {

Save_Data GrenadeProfile(const char* name, int grenadeKind) {
    Save_Data p;
    p.ResetProfile();
    p.InitProfileForSaving();
    p.SetName(name);
    p.SetU8(SaveOffset::Equipment + 2, static_cast<std::uint8_t>(grenadeKind));
    return p;
}

bool WriteProfileCard(const std::string& cardsFolder, int card, int number, Save_Data profile, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (card < 0 || card >= Memory_Card::kCards) return fail("card " + std::to_string(card) + " is not 0-7");
    if (number < 0 || number >= 8) return fail("profile " + std::to_string(number) + " is not 0-7");
    const char label[3] = {static_cast<char>('1' + card / 4), static_cast<char>('A' + card % 4), '\0'};
    // The card's folder names start with '/', the card's root.
    std::string dirName = Memory_Card::MEMORY_CARD_DIR_NAME[number];
    while (!dirName.empty() && dirName.front() == '/') dirName.erase(0, 1);
    const std::filesystem::path folder = std::filesystem::path(cardsFolder) / label / dirName;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail("cannot make " + folder.string() + ": " + ec.message());
    auto write = [&](const std::filesystem::path& path, const void* data, std::size_t size) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (size) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        return static_cast<bool>(out.flush());
    };
    std::uint8_t iconSys[Memory_Card::kIconSysBytes];
    Memory_Card::MakeIconSys(iconSys, number);
    if (!write(folder / "icon.sys", iconSys, sizeof iconSys)) return fail("cannot write icon.sys");
    if (!write(folder / Memory_Card::iconName, nullptr, 0)) return fail("cannot write the icon");
    profile.SetU8(SaveOffset::ProfileNumber, static_cast<std::uint8_t>(number));
    profile.SetU8(SaveOffset::CardCode, static_cast<std::uint8_t>(card));
    profile.SetU32(SaveOffset::Checksum, profile.CalcCheckSum());
    if (!write(folder / Memory_Card::MEMORY_CARD_NAME[number], profile.Bytes(), Save_Data::kSize))
        return fail("cannot write the profile's record");
    return true;
}

} // namespace tools
