// The extras screen and its character viewer.
#include "FrontEnd/ExtrasScreenXp.h"

#include <cstring>

#include "Components/Zuld/Zuld.h"
#include "FrontEnd/GameInfo.h"
#include "Vorn/Render.h"
#include "Vorn/Renderable.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "platform/ee/kernel.h"
#include "platform/ee/pad.h"
#include "platform/ee/sif.h"
#include "platform/host/Settings.h"

// Runs the extras menu and its character viewer as one screen with two modes. OnInit starts in the
// menu and enables the movie entries from the unlock bits; PrintLinks then draws whichever mode is
// current. Selecting the viewer, or backing out of it, just requests a fake fade, and
// FakeFadeCallBack flips Mode and builds or frees the model. CharacterInstance owns the figure,
// while CharacterSkeleton is borrowed from it, so the two are cleared together. Choosing a movie
// shuts the game side down and hands over to the movie player.
const std::uint32_t ExtrasTable[ExtrasScreen::kEntries] = {3917332167u, 147943420u, 3933430335u, 3933430332u,
                                                           3933430333u};
const std::uint32_t BioTitles[3] = {3512443661u, 3734912497u, 1537245834u};
// Three paragraphs per character, stored back to back: character 2 reads indices 6 to 8.
const std::uint32_t BioText[9] = {2189590083u, 2189590080u, 2189590081u, 727928115u, 727928112u,
                                  727928113u,  4007017041u, 4007017042u, 4007017043u};
const FrontEndModelRecord VEXAModels[3] = {
    {"WEAPONS\\FrontEnd\\VEXALeader.amf", 0.035f, -6.0f},
    {"WEAPONS\\FrontEnd\\VEXAAssasin.amf", 0.035f, -6.0f},
    {"WEAPONS\\FrontEnd\\VEXATech.amf", 0.035f, -6.0f},
};

ExtrasScreen::ExtrasScreen() : LinkScreen(kExtrasScreen, kGameSelectScreen, {kCreditsScreen}) {
    mNavigationMode = 1;
    CharacterMatrix = MathLib::Matrix::_identity;
}

ExtrasScreen::~ExtrasScreen() { DestroyCharacter(); }

void ExtrasScreen::DestroyCharacter() {
    // The skeleton came from the instance's animatable interface, so it is forgotten here rather
    // than deleted; keeping it would leave PrintLinks a dangling pointer.
    delete CharacterInstance;
    CharacterInstance = nullptr;
    CharacterSkeleton = nullptr;
}

void ExtrasScreen::OnInit() {
    Mode = 0;
    Character = 0;
    DestroyCharacter();
    // With fewer than two links, DrawTextGrid takes its row count and cursor from the choice
    // fields instead.
    mLinkCount = 0;
    mChoiceCount = kEntries;
    mChoiceCursor = 0;
    const std::uint8_t unlocked = pGameInfo ? pGameInfo->UnlockedBioMovies : 0;
    // Entries 0 and 1 are open from the start; entry i from 2 up needs bit i - 2. An unlock value
    // of 5 enables entries 2 and 4 but not 3. The i < 2 test comes first, which keeps the shift
    // count from going negative.
    for (int i = 0; i < kEntries; ++i) mLinkEnabled[i] = i < 2 || (unlocked >> (i - 2) & 1) != 0;
}

void ExtrasScreen::PrintLinks() {
    if (Mode == 0) {
        // The value 7 sets all three movie bits. Testing for it first makes the write and the
        // trace happen once, not on every draw.
        if (CheatActivated && pGameInfo && pGameInfo->UnlockedBioMovies != 7) {
            pGameInfo->UnlockedBioMovies = 7;
            if (platform::TraceOn("frontend")) scePrintf("frontend: extras: every movie unlocked\n");
        }
        if (CheatActivated)
            for (int i = 2; i < kEntries; ++i) mLinkEnabled[i] = true;
        mTitleText = 1114716088u;
        mShowTitle = true;
        mGridWidth = 300;
        mGridX = 100;
        mGridY = 100;
        mCursorLocked = false;
        for (int i = 0; i < kEntries; ++i) {
            const bool current = i == mChoiceCursor;
            int flags = current ? fe::kPrintHighlight | fe::kPrintShadow : fe::kPrintHighlight;
            // A disabled entry loses its highlight and shadow even under the cursor.
            if (!mLinkEnabled[i]) flags = fe::kPrintAltColour;
            fe::Print(ExtrasTable[i], 116, 108.0f + 25.0f * static_cast<float>(i), flags,
                      current && mLinkEnabled[i] ? 1.0f : 0.0f);
        }
        PrintInstructions(3706226608u, 592, 422, fe::kPrintAlignRight);
        return;
    }
    mTitleText = 2856868007u;
    mGridWidth = 0;
    mCursorLocked = true;
    if (CharacterSkeleton && CharacterInstance) {
        // Rows 0 to 2 of CharacterMatrix already hold the model's scale, so the figure ends up at
        // 0.035 * 1.2 * 1.5 = 0.063. The placement is the last factor, which keeps the turn and
        // the 1.5 from moving the figure's position.
        CharacterMatrix.row[3].x = -8.0f;
        // The turn (angles in radians through the sine table), the scale of
        // 1.5, then the placement.
        const MathLib::Matrix turn(0.0f, kCharacterTurn, 0.0f, MathLib::Vec4f{0.0f, 0.0f, 0.0f, 1.0f});
        MathLib::Matrix scale = MathLib::Matrix::_identity;
        scale.row[0].x = scale.row[1].y = scale.row[2].z = 1.5f;
        CharacterInstance->SetMatrix(turn * scale * CharacterMatrix);
        // Animation advances a fixed sixtieth of a second per call, whatever the real frame time.
        CharacterSkeleton->UpdateAnimations(1.0f / 60.0f);
        if (Vorn::IAnimatable* anim = CharacterInstance->GetAnimatableInterface()) anim->ApplyAnimations(1.0f);
    }
    SetArrowColour();
    // As Arrowtimer goes from 0 to 1 the arrows drift 12 units outwards, the left one from 60 to
    // 48, while SetArrowColour fades them out.
    fe::PrintString("\t", 60.0f - 12.0f * Arrowtimer, 220, fe::kPrintHighlight, 1.0f);
    fe::PrintString("\b", 240.0f + 12.0f * Arrowtimer, 220, fe::kPrintHighlight | fe::kPrintAlignRight, 1.0f);
    // Undoes the arrows' fading in colour slot 0 before the biography is printed.
    fe::SetColour(0, ApplyFadeToColour(0xffb2f3fdu));
    DrawBox(256, 64, 592, 400, 3, 1.0f);
    fe::SetMargin(260, 588, 0, 480);
    const int c = Character >= 0 && Character < 3 ? Character : 0;
    // Each text starts below the previous one by what Print returned plus a fixed gap, so longer
    // translations push the rest down.
    float y = 72.0f;
    y += static_cast<float>(fe::Print(BioTitles[c], 272, y, fe::kPrintUseMargins, 0.0f)) + 32.0f;
    for (int k = 0; k < 3; ++k)
        y += static_cast<float>(fe::Print(BioText[c * 3 + k], 272, y, fe::kPrintUseMargins, 0.0f)) + 24.0f;
    // Widens the margins again after the narrow biography column.
    fe::SetMargin(52, 588, 0, 480);
    PrintInstructions(1205360193u, 592, 422, fe::kPrintAlignRight);
}

int ExtrasScreen::OnSelect(unsigned char player) {
    // Input is ignored while a fade is running, and selecting does nothing inside the viewer.
    if (player != 0 || mFade != 0.0f || Mode != 0) return 0;
    const int entry = static_cast<int>(mChoiceCursor);
    if (entry < 0 || entry >= kEntries || !mLinkEnabled[entry]) return 0;
    if (entry == 0) {
        SetJumpToScreen(kCreditsScreen);
        mSelected = true;
        return 1;
    }
    SelectSound();
    if (entry == 1) {
        mFakeFade = true;
        return 0;
    }
    // Entries 2 to 4 become movies 0 to 2.
    PlayBioMovie(static_cast<unsigned char>(entry - 2));
    return 0;
}

int ExtrasScreen::OnBack(unsigned char player) {
    if (player != 0 || mFade != 0.0f) return 0;
    BackSound();
    if (Mode == 0) {
        mBacked = true;
        return 1;
    }
    mFakeFade = true;
    return 0;
}

void ExtrasScreen::OnLeft(unsigned char player) {
    if (player != 0 || mFade != 0.0f || Mode != 1) return;
    ScrollSound();
    // Wraps from 0 to 2; OnRight wraps the other way.
    Character = static_cast<std::int8_t>(Character - 1 < 0 ? 2 : Character - 1);
    CreateCharacter();
}

void ExtrasScreen::OnRight(unsigned char player) {
    if (player != 0 || mFade != 0.0f || Mode != 1) return;
    ScrollSound();
    Character = static_cast<std::int8_t>(Character + 1 > 2 ? 0 : Character + 1);
    CreateCharacter();
}

void ExtrasScreen::FakeFadeCallBack() {
    if (Mode == 0) {
        Mode = 1;
        CreateCharacter();
    } else {
        DestroyCharacter();
        Mode = 0;
    }
    if (platform::TraceOn("frontend")) scePrintf("frontend: extras %s\n", Mode ? "viewer" : "menu");
}

void ExtrasScreen::CreateCharacter() {
    // The previous figure goes first, so stepping through the characters holds one model at a
    // time.
    DestroyCharacter();
    const FrontEndModelRecord& r = VEXAModels[Character >= 0 && Character < 3 ? Character : 0];
    CharacterMatrix = MathLib::Matrix::_identity;
    CharacterMatrix.row[0].x = CharacterMatrix.row[1].y = CharacterMatrix.row[2].z = r.scale * 1.2f;
    CharacterMatrix.row[3].x = -8.0f;
    CharacterMatrix.row[3].y = r.height;
    CharacterMatrix.row[3].z = 20.0f;
    if (platform::TraceOn("frontend")) scePrintf("frontend: extras character %d\n", Character);
    if (!theVorn) return;
    RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
    CharacterInstance = theVorn->CreateInstance(RsrcManager::ResourceHandle(r.name, pool), CharacterMatrix, nullptr);
    if (!CharacterInstance) return;
    Vorn::IAnimatable* anim = CharacterInstance->GetAnimatableInterface();
    ZULD::Skeleton* skeleton = anim ? anim->GetSkeleton() : nullptr;
    const ZULD::Animation* idle = skeleton ? skeleton->GetAnimation("SA_StandIdle1_SD") : nullptr;
    // Without its idle animation the viewer draws no model.
    if (!idle) return;
    ZULD::SimpleAnimationController* controller = ZULD::gSACPool.Get();
    if (!controller) return;
    controller->Initialise(idle, -1);
    controller->loopCount = -1;
    skeleton->AddAnimationController(controller);
    skeleton->UpdateAnimations(1.0f);
    anim->ApplyAnimations(1.0f);
    // Set last, after the controller is attached and the first pose applied. PrintLinks tests this
    // pointer, so an early return above leaves it null and the figure is not animated or placed
    // there.
    CharacterSkeleton = skeleton;
}

void ExtrasScreen::PlayBioMovie(unsigned char movie) {
    ShutDownForMoviePlayer();
    // The unlock bits travel as one digit: 5 becomes '5', and the full set '7'.
    BioMovieArgs[0] = static_cast<char>('0' + (pGameInfo ? pGameInfo->UnlockedBioMovies : 0));
    scePadEnd();
    sceSifExitCmd();
    // The copied sizes include the terminating zero. Movie 0 copies nothing and relies on the name
    // already held at offset 8.
    if (movie == 1)
        std::memcpy(BioMovieArgs + 8, "ryk", 4);
    else if (movie == 2)
        std::memcpy(BioMovieArgs + 8, "pelkina", 8);
    LoadMoviePlayer(BioMovieArgs);
}
