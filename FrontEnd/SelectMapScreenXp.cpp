// The map screen of a match.
#include "FrontEnd/SelectMapScreenXp.h"

#include "FrontEnd/ControllerScreens.h"
#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "FrontEnd/SelectMissionScreenXp.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

// Shows the chosen map's picture, name and description above a strip of thumbnails. OnInit writes
// map 1 into player 0's profile and resets the animation; CurrentMap reads that byte back, so the
// profile and not the screen holds the choice. PrintLinks both steps the animation and draws,
// which ties its speed to the number of draws, and DrawThumbNail returns the next x so that the
// strip grows outwards from the middle. A forward exit leads to the controller diagram.
float DMThumbSizes[SelectMapScreen::kMaps];
// This table, DMMaps and DMMapDescriptions share one index, the map number, so an entry moved in
// one has to move in the others. The longest name here takes 30 characters and a terminator of the
// row's 32 bytes.
const char DM_Map_Shaders[SelectMapScreen::kMaps][32] = {
    "dm_ghetto_blaster_4001.shader", "dm_police_station_4101.shader", "dm_drugboat_4201.shader",
    "dm_the_silo_4301.shader",       "dm_bunker_fight_4401.shader",   "dm_turkish_delight_4501.shader",
    "dm_warehouse_4601.shader",      "dm_sniper_duel_4701.shader",    "dm_mall_rats_4801.shader",
    "dm_militants_4901.shader"};
const std::uint32_t DMMaps[SelectMapScreen::kMaps] = {3381028062u, 3381028061u, 3381028060u, 3381028059u,
                                                      3381028058u, 3381028057u, 3381028056u, 3381028055u,
                                                      3381028054u, 3381028032u};
const std::uint32_t DMMapDescriptions[SelectMapScreen::kMaps] = {4182462967u, 4182462964u, 4182462965u,
                                                                 4182462962u, 4182462963u, 4182462960u,
                                                                 4182462961u, 4182462974u, 4182462975u,
                                                                 4182462740u};

namespace {

std::uint32_t MapScreenWithAlpha(std::uint32_t colour, float alpha) {
    // The factor is held to 0..1 before it scales the top byte, so the result stays within a byte:
    // 0xFFFFFFFF at 0.5 gives 127, and so 0x7FFFFFFF.
    alpha = alpha < 0.0f ? 0.0f : alpha > 1.0f ? 1.0f : alpha;
    return (colour & 0x00FFFFFFu) | static_cast<std::uint32_t>(static_cast<float>(colour >> 24) * alpha) << 24;
}

} // namespace

SelectMapScreen::SelectMapScreen() : LinkScreen(kSelectMapScreen, kGameTypeScreen, {kLoadingScreen}) {
    mScreenTitleText = 1119107447u;
    mNavigationMode = 1;
}

int SelectMapScreen::CurrentMap() const {
    const Save_Data* p0 = pGameInfo ? pGameInfo->ActiveProfile[0] : nullptr;
    const int map = p0 ? p0->U8(SaveOffset::MpMap) : 1;
    // A stored 12 fails the limits and becomes map 1, the same answer as without a profile.
    return map < MapCount && map < kMaps ? map : 1;
}

void SelectMapScreen::OnInit() {
    Save_Data* p0 = pGameInfo ? pGameInfo->ActiveProfile[0] : nullptr;
    // Read before the overwrite below, for the trace only; -1 stands for no profile.
    const int held = p0 ? p0->U8(SaveOffset::MpMap) : -1;
    // This build has one map.
    if (p0) p0->SetU8(SaveOffset::MpMap, 1);
    // Set before the CurrentMap call below, which tests the stored map against it.
    MapCount = kMaps;
    mLinkCount = 1;
    PreviousMap = -1;
    NameAlpha = 0.0f;
    ThumbSlide = ThumbSpeed = 0.0f;
    for (float& s : DMThumbSizes) s = 80.0f;
    DMThumbSizes[CurrentMap()] = 104.0f;
    if (platform::TraceOn("frontend")) scePrintf("frontend: map 1 set (the profile held %d)\n", held);
}

int SelectMapScreen::OnSelect(unsigned char player) {
    if (player != 0 || mFade != 0.0f || ThumbSlide != 0.0f) return 0;
    mSelected = true;
    return 1;
}

void SelectMapScreen::OnUnInit() {
    // Going back leaves the archives alone; only the forward exit swaps them and asks for the next
    // screen.
    if (!mGoingForward) return;
    if (FrontEnd) {
        FrontEnd->CloseFrontEndWAD(true);
        FrontEnd->LoadWAD(true, 0);
    }
    // The controller diagram in its loading role.
    ControllModeQuit = 1;
    SetJumpToScreen(kControllerModeScreen);
}

void SelectMapScreen::PrintLinks() {
    AutoRepeatTime[0] = 0.0f;
    // The slide moves 0.05 a draw and is clamped where it would cross 0, so it lands on 0 exactly,
    // as OnSelect's test needs.
    if (ThumbSlide > 0.0f) ThumbSlide = ThumbSlide - 0.05f < 0.0f ? 0.0f : ThumbSlide - 0.05f;
    else if (ThumbSlide < 0.0f) ThumbSlide = ThumbSlide + 0.05f > 0.0f ? 0.0f : ThumbSlide + 0.05f;
    const int current = CurrentMap();
    for (int i = 0; i < kMaps; ++i) {
        if (i == current) {
            DMThumbSizes[i] += 1.2f;
            if (DMThumbSizes[i] > 104.0f) DMThumbSizes[i] = 104.0f;
        } else {
            DMThumbSizes[i] -= 1.2f;
            if (DMThumbSizes[i] < 80.0f) DMThumbSizes[i] = 80.0f;
        }
    }
    DrawBox(48, 64, 592, 238, 4, 1.0f);
    int shown = current;
    // While an earlier map is set, its name and picture fade out at 16 a draw before the current
    // ones come in at 8 a draw. The draw that ends the fade still shows the old map, at alpha 0.
    if (PreviousMap >= 0 && PreviousMap < kMaps) {
        NameAlpha -= 16.0f;
        shown = PreviousMap;
        if (NameAlpha <= 0.0f) {
            NameAlpha = 0.0f;
            PreviousMap = -1;
        }
    } else {
        NameAlpha += 8.0f;
        if (NameAlpha > 255.0f) NameAlpha = 255.0f;
    }
    fe::Quad(DM_Map_Shaders[shown], 48, 64, 544, 256, 0, 0, 1, 1,
             ApplyFadeToColour(MapScreenWithAlpha(0xFFFFFFFFu, NameAlpha / 255.0f)));
    DrawBox(48, 64, 592, 238, 2, 1.0f);
    fe::SetColour(0, ApplyFadeToColour(0xffb2f3fdu));
    PrintMiniHeader(DMMaps[shown], 0xFFFFu, 0xFFFFu, 48, 300, 544, 1);
    fe::Print(DMMapDescriptions[shown], 320, 250, fe::kPrintCentre, 0.0f);
    // The strip.
    const float s = DMThumbSizes[current];
    // 268 centres a full-size thumbnail at rest: 268 + 104 / 2 = 320, the middle of the screen.
    const float startX = 268.0f + (s + (ThumbSlide > 0.0f ? 56.0f : 32.0f)) * ThumbSlide;
    float x = startX;
    for (signed char k = 0; k <= 3; ++k)
        x = DrawThumbNail(x, 362, k, static_cast<signed char>(current), MapCount, 1);
    x = startX;
    for (signed char k = -1; k >= -3; --k)
        x = DrawThumbNail(x, 362, k, static_cast<signed char>(current), MapCount, -1);
    DrawThumbNailArrows(ThumbSlide, ApplyFadeToColour(0xffb2f3fdu), 350);
    PrintInstructions(3706226608u, 592, 422, fe::kPrintAlignRight);
}

float SelectMapScreen::DrawThumbNail(float x, float y, signed char k, signed char current, signed char count,
                                     signed char direction) {
    // A count outside 1..kMaps falls back to kMaps, which also keeps the remainder below from
    // dividing by 0.
    const int n = count > 0 && count <= kMaps ? count : kMaps;
    int index = (current + k) % n;
    // A C++ remainder keeps the sign: current 1 and k -3 give -2, and adding 10 makes it 8.
    if (index < 0) index += n;
    const float s = DMThumbSizes[index];
    const float left = direction < 0 ? x - (s + 32.0f) : x;
    const float top = y - 0.333f * s;
    const std::uint32_t white = ApplyFadeToColour(0xFFFFFFFFu);
    const std::uint32_t c0 = ThumbNailFade(white, left, 52, 0.25f);
    const std::uint32_t c1 = ThumbNailFade(white, left + s, 52, 0.25f);
    const std::uint32_t corners[4] = {c0, c1, c0, c1};
    fe::QuadCorners(DM_Map_Shaders[index], left, top, s, s, 0.0f, 0.0f, 1.0f, 1.0f, corners, false);
    // The frame around the thumbnail's 0.666 s high rectangle, from its left
    // edge whichever way the strip is drawn.
    const float x0 = left - 2.0f, x1 = left + s + 1.0f;
    const float y0 = top + 1.0f, y1 = top + 0.666f * s - 1.0f;
    DrawHighlightLine(x0, y0, x1, y0, c0, c1, 0);
    DrawHighlightLine(x0, y1, x1, y1, c0, c1, 0);
    DrawHighlightLine(x0, y0, x0, y1, c0, c0, 0);
    DrawHighlightLine(x1, y0, x1, y1, c1, c1, 0);
    // Rightwards, the next thumbnail starts past this one and a gap of 32. Leftwards it gets this
    // left edge and takes off its own width and gap itself, since the sizes differ.
    return direction > 0 ? left + s + 32.0f : left;
}
