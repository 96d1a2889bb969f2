// The co-operative campaign's loadout screen: split down the middle, player
// slot 0 on the left and slot 1 on the right, each steering his own half
// with his own pad: primary weapon, the fixed secondary weapon, grenade and
// character, a controller-options panel, and the ready handshake (the
// second Select starts the level).
#pragma once

#include <cstdint>

#include "Components/MathLib/matrix.h"
#include "FrontEnd/BaseScreenProcess.h"
#include "FrontEnd/EquipmentSelectScreenXp.h"

namespace Vorn {
class IRenderable;
}
namespace ZULD {
class Skeleton;
}
class Save_Data;

extern const std::uint32_t CoopCharacterTypes[4];
extern const FrontEndModelRecord CharacterModels[4];
extern const std::uint32_t ControllerOptionNames[9];

class Player2EquipmentSelectScreen : public BaseScreenProcess {
public:
    static const std::uint32_t EquipmentSelectTable[4];

    Player2EquipmentSelectScreen();
    ~Player2EquipmentSelectScreen() override;
    kEnumScreen GetScreenBack() override { return kMissionBriefingScreen; }
    kEnumScreen GetScreenEnumChoice() override { return kLoadingScreen; }
    kEnumScreen GetScreenEnum(long link) override;
    kEnumScreen GetCurrentEnum() override { return kPlayer2EquipmentSelectScreen; }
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

    void ClearWeapon(unsigned char p);
    void TriggerScrollOffWeapon(unsigned char p);
    void IncWeapon(signed char step, signed char direction, bool update, unsigned char p);
    void UpdateWeaponModel(bool swap, unsigned char p);
    void SetWeaponMatrix(unsigned char p);
    void ForceWeapon(unsigned char p);

    std::uint8_t PlayerState[2] = {};  // 0 choosing, 1 controller options, 2 ready
    long LineCursor[2] = {};
    std::int8_t OptionCursor[2] = {};
    Vorn::IRenderable* WeaponInstance[2][2] = {};
    ZULD::Skeleton* CharacterSkeleton[2][2] = {};
    MathLib::Matrix WeaponMatrix[2][2];
    float ModelScale[2][2] = {};
    std::uint8_t CurrentSlot[2] = {};
    std::uint8_t OutgoingSlot[2] = {1, 1};
    std::uint8_t ShowCurrent[2] = {1, 1};
    float SpinAngle = 0.0f;
    std::uint8_t ReadyCount = 0;

private:
    Save_Data* Profile(unsigned char p) const;
    bool Grown(unsigned char p) const { return ModelScale[p][CurrentSlot[p]] == 1.0f; }
    void DestroySlot(unsigned char p, int slot);
    void DrawModels(unsigned char p, float angle);
    void TraceState(unsigned char p) const;
};
