// The single-player loadout: primary weapon, secondary weapon and grenade,
// each shown as a turning model that slides in and out sideways.
#pragma once

#include <cstdint>

#include "Components/MathLib/matrix.h"
#include "FrontEnd/Screens.h"

namespace Vorn {
class IRenderable;
}

// A front-end model: resource name, uniform scale, height offset.
struct FrontEndModelRecord {
    char name[64];
    float scale;
    float height;
};

class EquipmentSelectScreen : public LinkScreen {
public:
    EquipmentSelectScreen();
    ~EquipmentSelectScreen() override;
    void OnInit() override;
    void OnUnInit() override;
    int OnSelect(unsigned char player) override;
    int OnBack(unsigned char player) override;
    void OnUp(unsigned char player) override;
    void OnDown(unsigned char player) override;
    void OnLeft(unsigned char player) override;
    void OnRight(unsigned char player) override;
    int OnPad(unsigned int control, unsigned char player) override;
    void PrintLinks() override;

    void TriggerScrollOffWeapon();
    void IncWeapon(signed char step, signed char direction, bool update);
    void UpdateWeaponModel(bool swap);
    // The mission's weapon rules; true when the cursor's line cannot change.
    bool ForceWeapon();

    Vorn::IRenderable* WeaponInstance[2] = {nullptr, nullptr};
    MathLib::Matrix WeaponMatrix[2];
    float SlideOffset[2] = {-1.0f, 0.0f};
    std::uint8_t CurrentSlot = 0;
    std::uint8_t OutgoingSlot = 1;
    float SpinAngle = 0.0f;
    std::uint8_t ShowCurrent = 1;

    static const std::uint32_t EquipmentSelectTable[3];

private:
    bool Sliding() const { return SlideOffset[0] != 0.0f || SlideOffset[1] != 0.0f; }
    void PlaceSlot(int slot, float angle);
    void DestroySlot(int slot);
    int Line() const { return static_cast<int>(mChoiceCursor); }
};

extern const FrontEndModelRecord WeaponModels[5];
extern const FrontEndModelRecord GrenadeModels[6];
extern const std::uint32_t PrimaryWeapons[5];
extern const std::uint32_t PrimaryWeaponsInfo[5];
extern const std::uint32_t GrenadeWeapons[6];
extern const std::uint32_t GrenadeWeaponsInfo[6];
// The weapon handed to the weapon-upgrade screen.
extern std::uint8_t WeaponToUpgrade;
