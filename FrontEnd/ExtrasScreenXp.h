// The extras: the credits, a viewer of the three squad members with their
// biographies, and the biography movies the player has unlocked, which hand
// over to the movie player.
#pragma once

#include <cstdint>

#include "Components/MathLib/matrix.h"
#include "FrontEnd/EquipmentSelectScreenXp.h"
#include "FrontEnd/Screens.h"

namespace ZULD {
class Skeleton;
}

class ExtrasScreen : public LinkScreen {
public:
    ExtrasScreen();
    ~ExtrasScreen() override;
    void OnInit() override;
    int OnSelect(unsigned char player) override;
    int OnBack(unsigned char player) override;
    void OnLeft(unsigned char player) override;
    void OnRight(unsigned char player) override;
    void PrintLinks() override;
    void FakeFadeCallBack() override;
    kEnumScreen GetScreenEnumChoice() override { return kCreditsScreen; }
    // Hands over to the movie player with a biography movie: 0 "tolvard",
    // 1 "ryk", 2 "pelkina"; does not return.
    void PlayBioMovie(unsigned char movie);
    void CreateCharacter();

    std::uint8_t Mode = 0; // 0 menu, 1 character viewer
    std::int8_t Character = 0;
    Vorn::IRenderable* CharacterInstance = nullptr;
    ZULD::Skeleton* CharacterSkeleton = nullptr;
    MathLib::Matrix CharacterMatrix;

    static constexpr int kEntries = 5;
    // The viewer's fixed turn of its figure about the vertical axis, in
    // radians: the sine table reads it as step 5671 of its 8192 (about 249
    // degrees), so a figure stands face on only when its model is turned to
    // meet it (the demo's squad figures are).
    static constexpr float kCharacterTurn = 180.27925f;

private:
    void DestroyCharacter();
};

extern const std::uint32_t ExtrasTable[ExtrasScreen::kEntries];
extern const std::uint32_t BioTitles[3];
extern const std::uint32_t BioText[9];
extern const FrontEndModelRecord VEXAModels[3];
