// The names of the weapons and grenades agree wherever a player reads them:
// the front end's loadout (its names by weapon index), the in-game restart
// and equipment pages (the standard, sniper and grenade lists) and the
// match's equipment page (the match levels' own table); and each weapon's
// loadout description gives the magazine the weapon comes with.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FrontEnd/EquipmentSelectScreenXp.h"
#include "game/flow/GameStates/DeathMatchStates.h"
#include "game/flow/GameStates/SinglePlayerStates.h"
#include "game/player/PlayerWeapon.h"
#include "tools/lib/TextWriter.h"

namespace {

std::optional<std::string> Find(const std::vector<tools::TextEntry>& table, std::uint32_t id) {
    for (const tools::TextEntry& e : table)
        if (e.id == id) {
            std::string s;
            for (char16_t c : e.text) s += c < 0x80 ? char(std::toupper(int(c))) : '?';
            return s;
        }
    return std::nullopt;
}

// The front end's name of weapon index `weapon`, upper case.
std::string FrontEndWeapon(int weapon) {
    return Find(tools::DemoLevelTexts("frontend"), PrimaryWeapons[weapon]).value_or("(no text)");
}

TEST(EquipmentNames, EveryListNamesItsWeaponAsTheLoadoutDoes) {
    // The in-game pages' words are every level's own: a campaign level's
    // file, and the match levels' own words.
    const std::vector<tools::TextEntry> global = tools::DemoLevelTexts("3-01");
    const std::vector<tools::TextEntry> match = tools::DemoLevelTexts("40-01");
    struct List {
        const char* what;
        const int* weapons;
        const std::uint32_t* names;
        int count;
        const std::vector<tools::TextEntry>* table;
    };
    const List lists[] = {
        {"restart list", StandardWeaponList, StandardWeaponStrings, 3, &global},
        {"sniper list", SniperWeaponList, SniperWeaponStrings, 1, &global},
        {"match list", MultiplayerWeaponList, MultiplayerWeaponStrings, 4, &match},
        {"match list, a campaign level's words", MultiplayerWeaponList, MultiplayerWeaponStrings, 4, &global},
    };
    for (const List& l : lists)
        for (int i = 0; i < l.count; ++i) {
            SCOPED_TRACE(std::string(l.what) + " entry " + std::to_string(i));
            EXPECT_EQ(FrontEndWeapon(l.weapons[i]), Find(*l.table, l.names[i]).value_or("(no text)"));
        }
    // The grenades: the in-game list by grenade type, the loadout by index.
    const std::vector<tools::TextEntry> frontEnd = tools::DemoLevelTexts("frontend");
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("grenade " + std::to_string(GrenadeList[i]));
        EXPECT_EQ(Find(frontEnd, GrenadeWeapons[GrenadeList[i]]).value_or("(no text)"),
                  Find(global, GrenadeStrings[i]).value_or("(no text)"));
    }
}

TEST(EquipmentNames, DescriptionsGiveTheMagazineTheWeaponComesWith) {
    const std::vector<tools::TextEntry> frontEnd = tools::DemoLevelTexts("frontend");
    for (int weapon = 0; weapon < PlayerWeapon::kProfiles; ++weapon) {
        SCOPED_TRACE("weapon " + std::to_string(weapon));
        const std::optional<std::string> text = Find(frontEnd, PrimaryWeaponsInfo[weapon]);
        ASSERT_TRUE(text.has_value());
        const int rounds = PlayerWeapon::MagazineCapacity(PlayerWeapon::UpgradePaths[weapon][0][0]);
        // The only number in the description is the magazine's.
        std::vector<int> numbers;
        for (std::size_t i = 0; i < text->size();) {
            if (!std::isdigit(static_cast<unsigned char>((*text)[i]))) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < text->size() && std::isdigit(static_cast<unsigned char>((*text)[end]))) ++end;
            numbers.push_back(std::stoi(text->substr(i, end - i)));
            i = end;
        }
        EXPECT_EQ(std::vector<int>{rounds}, numbers) << *text;
    }
    for (int grenade = 0; grenade < 6; ++grenade)
        EXPECT_TRUE(Find(frontEnd, GrenadeWeaponsInfo[grenade]).has_value()) << "grenade " << grenade;
}

} // namespace
