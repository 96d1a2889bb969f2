// The weapon-upgrade screen: the four upgrade kinds of one weapon as rows of
// up to four steps; a step is bought once with upgrade points and can then
// be equipped at any time. Purchases and equipped steps go into the active
// profile of pad slot 0, which the player reads when a mission starts.
#pragma once

#include <cstdint>

#include "Components/MathLib/matrix.h"
#include "FrontEnd/BaseScreenProcess.h"
#include "FrontEnd/EquipmentSelectScreenXp.h"

namespace Vorn {
class IRenderable;
}
class Save_Data;

extern const std::uint8_t PointsNeeded[5][5][4];
extern const std::uint32_t TypesTable[4];
extern const char UpgradeShaders[4][8][32];
extern const std::uint8_t Shader[5][5][4];
extern const std::uint32_t UpgradeDescriptions[5][4][4];
// The arrows' fade-in, shared with mission selection.
extern float ArrowAlpha;

class WeaponUpgradeScreen : public BaseScreenProcess {
public:
    WeaponUpgradeScreen();
    ~WeaponUpgradeScreen() override;
    kEnumScreen GetScreenBack() override { return kEquipmentSelectScreen; }
    kEnumScreen GetScreenEnumChoice() override { return kEquipmentSelectScreen; }
    kEnumScreen GetScreenEnum(long link) override;
    kEnumScreen GetCurrentEnum() override { return kWeaponUpgradeScreen; }
    void OnInit() override;
    void OnUnInit() override;
    int OnSelect(unsigned char player) override;
    int OnBack(unsigned char player) override;
    void OnUp(unsigned char player) override;
    void OnDown(unsigned char player) override;
    void OnLeft(unsigned char player) override;
    void OnRight(unsigned char player) override;
    void PrintLinks() override;

    static bool UpgradeExists(unsigned char weapon, unsigned char kind, unsigned char step);
    bool ForceWeapon();
    void UpdateWeaponModel();
    std::uint32_t UpgradeFade(std::uint32_t colour, float y) const;
    void FadedMiniHeader(std::uint32_t text, float x, float y, float width);

    // The points a profile offers: earned less spent, 0 when the spent
    // count is the larger (a damaged profile).
    static unsigned PointsAvailable(const Save_Data& profile);
    // The instruction shown for the cell under the cursor.
    std::uint32_t Instruction() const;

    std::int8_t Weapon = 0;
    std::int8_t UpgradeKind = 0;
    std::int8_t UpgradeStep = 0;
    float RowScroll = 0.0f;
    float SpinAngle = 0.0f;
    std::uint8_t FadeMode = 0;
    Vorn::IRenderable* WeaponInstance = nullptr;
    MathLib::Matrix WeaponMatrix = MathLib::Matrix::_identity;

private:
    void DestroyInstance();
    void DrawRow(int row, float y);
};
