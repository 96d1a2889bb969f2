/*
 * Draws the in-game menu pages, dialogs and option pages in immediate mode, and edits the option
 * values shown on them. Option records point straight at the caller's variables; Decrease and
 * Increase change these, and PrintOption and SliderBlocks read them back by the record's kind.
 * AddMenuScreen and AddOptionsScreen first settle the fade level, then set the text colours, then
 * store their layers as screen triangles from back to front. Render must come after the page calls
 * of a frame: it adds the console messages, moves them over the rest and renders the world through
 * MenuCamera.
 */
#include "game/flow/GameStates/GameMenuRenderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Components/MathLib/MathLib"
#include "FrontEnd/GameInfo.h"
#include "Vorn/PS2/QIBTriangles.h"
#include "Vorn/Vorn.h"
#include "Vorn/VornInternal.h"
#include "core/MainLoop.h"
#include "core/TrcCheckers.h"
#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "hud/UniCode.h"
#include "world/SceneView.h"
#include "world/World.h"

GameMenuRenderer* g_pGameMenuRenderer = nullptr;

// The values follow the record's order of top, left, bottom, right, so 480 is the bottom edge and
// 640 the right one.
const FullViewRecord FullView = {0xff00ff00u, 0.0f, 0.0f, 480.0f, 640.0f, 0u};

namespace {
constexpr const char* kFlatShader = "untextured_alpha.shader";
constexpr std::uint32_t kMenuTitle = 0xeb91c228u;
// Passed as the text id where a page has no entry table or a header has no second or third text.
constexpr std::uint32_t kNoText = 65535u;

// sin(angle) from the maths library's 8192-step table.
float TableSine(float angle) {
    // The mask wraps the index, so angles past a full turn or below zero still land inside the
    // table. A quarter turn gives about index 2048, a quarter of 8192.
    const int index = static_cast<int>(angle * 8192.0f / (2.0f * 3.14159265f)) & 0x1fff;
    return MathLib::Sine_Table[index];
}

// Without the limit a value of 256 would lose its only set bit in the shift and turn an opaque
// colour fully transparent.
std::uint32_t WithAlphaByte(std::uint32_t colour, unsigned alpha) {
    return (colour & 0x00ffffffu) | (std::min(alpha, 255u) << 24);
}
} // namespace

// ---------------------------------------------------------------- option records

GMOption GMOption::OnOff(std::uint32_t label, const std::uint32_t* values, std::uint8_t* value) {
    // The minimum keeps its default of 0. The value may be any non-zero byte for on; PrintOption
    // folds it to entry 1.
    GMOption o;
    o.kind = kOnOff;
    o.label = label;
    o.values = values;
    o.value = value;
    o.maximum.i = 1;
    return o;
}

// Both bounds are inclusive indices into the value texts, so the table needs maximum + 1 entries.
// The record keeps only pointers: the table and the byte must outlive it.
GMOption GMOption::ListByte(std::uint32_t label, const std::uint32_t* values, std::uint8_t* value, int min, int max) {
    GMOption o;
    o.kind = kListByte;
    o.label = label;
    o.values = values;
    o.value = value;
    o.minimum.i = min;
    o.maximum.i = max;
    return o;
}

GMOption GMOption::ListInt(std::uint32_t label, const std::uint32_t* values, int* value, int min, int max) {
    // ListByte takes a byte pointer, so it gets null here; kind and pointer are then set together,
    // because the kind alone decides how the untyped pointer is cast later.
    GMOption o = ListByte(label, values, nullptr, min, max);
    o.kind = kListInt;
    o.value = value;
    return o;
}

GMOption GMOption::SliderByte(std::uint32_t label, std::uint8_t* value, int min, int max, int step) {
    GMOption o;
    o.kind = kSliderByte;
    o.label = label;
    o.value = value;
    o.minimum.i = min;
    o.maximum.i = max;
    o.step.i = step;
    return o;
}

GMOption GMOption::SliderInt(std::uint32_t label, int* value, int min, int max, int step) {
    // Same scheme as ListInt: the byte version fills the integer bounds and step, then kind and
    // pointer are replaced as a pair.
    GMOption o = SliderByte(label, nullptr, min, max, step);
    o.kind = kSliderInt;
    o.value = value;
    return o;
}

GMOption GMOption::SliderFloat(std::uint32_t label, float* value, float min, float max, float step) {
    GMOption o;
    o.kind = kSliderFloat;
    o.label = label;
    o.value = value;
    // Bounds and step go in through the float member of the union, and code handling this kind
    // must read that member too; the integer member would give the raw bits.
    o.minimum.f = min;
    o.maximum.f = max;
    o.step.f = step;
    return o;
}

GMOption GMOption::Label(std::uint32_t label) {
    GMOption o;
    o.kind = kLabel;
    o.label = label;
    return o;
}

GMOptionsScreen::GMOptionsScreen() = default;

void GMOptionsScreen::Decrease() {
    // An empty page or a cursor outside the lines is ignored, so a state may call this before the
    // page is filled.
    if (!lines || selected < 0 || selected >= count) return;
    GMOption& o = lines[selected];
    // A label has no value and passes this test, but then ends in the default case, so nothing is
    // written through its null pointer.
    if (!o.value && o.kind != GMOption::kLabel) return;
    switch (o.kind) {
    case GMOption::kOnOff: {
        auto* b = static_cast<std::uint8_t*>(o.value);
        *b = *b ? 0 : 1;
        break;
    }
    case GMOption::kListByte: {
        auto* b = static_cast<std::uint8_t*>(o.value);
        *b = *b == 0 ? static_cast<std::uint8_t>(o.maximum.i) : static_cast<std::uint8_t>(*b - 1);
        break;
    }
    case GMOption::kListInt: {
        int* v = static_cast<int*>(o.value);
        // Lists wrap round. With bounds 0 to 3, a value of 0 becomes -1 and then 3.
        if (--*v < o.minimum.i) *v = o.maximum.i;
        break;
    }
    case GMOption::kSliderByte: {
        auto* b = static_cast<std::uint8_t*>(o.value);
        if (*b == 0) break;
        // The difference is worked out as an int so that it can go below zero before the limit is
        // applied: 5 less a step of 10 is -5, which becomes the minimum, where a byte would have
        // wrapped to 251.
        int v = *b - (o.step.i & 0xff);
        if (v < o.minimum.i) v = o.minimum.i;
        *b = static_cast<std::uint8_t>(v);
        break;
    }
    case GMOption::kSliderInt: {
        int* v = static_cast<int*>(o.value);
        *v -= o.step.i;
        // Sliders stop at their bounds instead of wrapping as the lists do.
        if (*v < o.minimum.i) *v = o.minimum.i;
        break;
    }
    case GMOption::kSliderFloat: {
        float* v = static_cast<float*>(o.value);
        *v -= o.step.f;
        if (*v < o.minimum.f) *v = o.minimum.f;
        break;
    }
    default:
        break;
    }
}

// Mirror of Decrease: on/off toggles in both directions, lists wrap from maximum to minimum, and
// sliders stop at the maximum.
void GMOptionsScreen::Increase() {
    if (!lines || selected < 0 || selected >= count) return;
    GMOption& o = lines[selected];
    if (!o.value && o.kind != GMOption::kLabel) return;
    switch (o.kind) {
    case GMOption::kOnOff: {
        auto* b = static_cast<std::uint8_t*>(o.value);
        *b = *b ? 0 : 1;
        break;
    }
    case GMOption::kListByte: {
        auto* b = static_cast<std::uint8_t*>(o.value);
        // The sum is held in an int so that 255 + 1 compares as 256 against the maximum; in a byte
        // it would already be 0 and the test would miss it.
        int v = *b + 1;
        if (v > o.maximum.i) v = o.minimum.i;
        *b = static_cast<std::uint8_t>(v);
        break;
    }
    case GMOption::kListInt: {
        int* v = static_cast<int*>(o.value);
        if (++*v > o.maximum.i) *v = o.minimum.i;
        break;
    }
    case GMOption::kSliderByte: {
        auto* b = static_cast<std::uint8_t*>(o.value);
        // As an int, 250 plus a step of 10 is 260 and is cut to a maximum of 255; narrowed first,
        // it would jump down to 4.
        int v = *b + (o.step.i & 0xff);
        if (v > o.maximum.i) v = o.maximum.i;
        *b = static_cast<std::uint8_t>(v);
        break;
    }
    case GMOption::kSliderInt: {
        int* v = static_cast<int*>(o.value);
        *v += o.step.i;
        if (*v > o.maximum.i) *v = o.maximum.i;
        break;
    }
    case GMOption::kSliderFloat: {
        float* v = static_cast<float*>(o.value);
        *v += o.step.f;
        if (*v > o.maximum.f) *v = o.maximum.f;
        break;
    }
    default:
        break;
    }
}

void GMOptionsScreen::ProcessInput(int player) {
    if (!Game::Instance() || !lines || selected < 0 || selected >= count) return;
    // A diagonal press changes nothing.
    if (theWorld && (theWorld->WORLDControlRead(player, 32, 0) != 0.0f ||
                     theWorld->WORLDControlRead(player, 33, 0) != 0.0f))
        return;
    IGameInput* input = IGameInput::Instance();
    // The exchange is made on the buttons, not in the value code, so Decrease and Increase mean
    // the same for every line. On a reversed line button 7 decreases.
    const bool reversed = lines[selected].reversed != 0;
    const int decreaseButton = reversed ? 7 : 6;
    const int increaseButton = reversed ? 6 : 7;
    // With both buttons pressed only the decrease is made.
    if (input->IsPressed(player, decreaseButton))
        Decrease();
    else if (input->IsPressed(player, increaseButton))
        Increase();
}

// ---------------------------------------------------------------- camera

const MathLib::Matrix& MenuCamera::GetPerspectiveMatrix() {
    // 0.5236 radians is 30 degrees, half of the 60-degree vertical field, so f is about 1.732. The
    // x scale is multiplied by 0.75 (480 / 640) to keep proportions on a 4:3 view.
    const float f = 1.0f / std::tan(0.5236f);
    projectionMatrix = MathLib::Matrix::_identity;
    projectionMatrix.row[0] = MathLib::Vec4f{0.75f * f, 0.0f, 0.0f, 0.0f};
    projectionMatrix.row[1] = MathLib::Vec4f{0.0f, f, 0.0f, 0.0f};
    // These two depth terms come from near 10 and far 50000: 50000 / 49990 is 1.0002, and 10 times
    // that is 10.002. Depth 10 maps to 0 and depth 50000 to about 1 after the division by w, so a
    // change of either plane must be made here and in the projection data below.
    projectionMatrix.row[2] = MathLib::Vec4f{0.0f, 0.0f, 1.0002f, 1.0f};
    projectionMatrix.row[3] = MathLib::Vec4f{0.0f, 0.0f, -10.002f, 0.0f};
    projection = Vorn::VornProjectionData{10.0f, 50000.0f, 0.0f, 1.0f, 1, 0};
    return projectionMatrix;
}

// ---------------------------------------------------------------- life

GameMenuRenderer::GameMenuRenderer() : fullView(FullView) {
    // Without a renderer or a display viewport the overlay viewport stays null, and Render hands
    // that null to its camera.
    if (theVorn)
        if (Vorn::IViewport* display = theVorn->GetDisplayViewport())
            overlayViewport = display->CreateSubViewport(fullView.top, fullView.left, fullView.bottom, fullView.right);
}

GameMenuRenderer::~GameMenuRenderer() {
    // The sub-viewport made in the constructor belongs to this object; deleting null does nothing.
    delete overlayViewport;
    // The shared pointer is cleared only when it still points here, so another screen that has
    // become current since then is left alone.
    if (mCurrentScreen == this) mCurrentScreen = nullptr;
}

GameMenuRenderer* CreateGameMenuRenderer() {
    return new GameMenuRenderer;
}

// ---------------------------------------------------------------- fades

void GameMenuRenderer::FadeStep(float dt) {
    // mFade is the complement of menuFade: 0 shows the page in full and 1 hides it. From 0.5, a
    // step of 0.1 s gives menuFade 0.9 and mFade 0.1; a step past either end is cut to that end.
    menuFade += 4.0f * dt;
    if (menuFade > 1.0f) {
        menuFade = 1.0f;
        mFade = 0.0f;
    } else if (menuFade < 0.0f) {
        menuFade = 0.0f;
        mFade = 1.0f;
    } else {
        mFade = 1.0f - menuFade;
    }
}

void GameMenuRenderer::SetFades(float menu, float background) {
    // Both step functions add four times their argument, so starting from zero and passing a
    // quarter of the level lands on the level: 0.5 / 4 * 4 is 0.5. Going through them also keeps
    // mFade and the veil colour in step.
    menuFade = 0.0f;
    backgroundFade = 0.0f;
    FadeStep(menu / 4.0f);
    RunBackgroundFade(background / 4.0f);
}

// The page calls draw the veil with backgroundColour but do not step it, so the veil moves only
// when this is called as well.
void GameMenuRenderer::RunBackgroundFade(float dt) {
    backgroundFade += 4.0f * dt;
    if (backgroundFade > 1.0f) {
        backgroundFade = 1.0f;
        backgroundColour = 0xc0000000u;
    } else if (backgroundFade < 0.0f) {
        backgroundFade = 0.0f;
        backgroundColour = 0u;
    } else {
        // The veil is black, and its alpha follows a quarter sine wave up to 192 (0xc0), fast at
        // first and slow at the end. Halfway, 192 * 0.707 cuts to 135, an alpha of 0x87.
        const float s = TableSine(backgroundFade * 3.14159265f / 2.0f);
        backgroundColour = static_cast<unsigned>(static_cast<int>(192.0f * s)) << 24;
    }
}

// With both false the veil is ignored, for a page that leaves while the veil stays for the next
// one.
bool GameMenuRenderer::IsFadedOut(bool both) {
    return menuFade <= 0.0f && (!both || backgroundFade <= 0.0f);
}

bool GameMenuRenderer::IsFadedIn(bool both) {
    return menuFade >= 1.0f && (!both || backgroundFade >= 1.0f);
}

void GameMenuRenderer::Misc() {
    // The colours are worked out at the time of the call, so mFade must be set first; a later
    // change of the fade does not reach them until this runs again.
    fe::SetColours(ApplyFadeToColour(0xffb2f3fdu), ApplyFadeToColour(0xff5394c0u), ApplyFadeToColour(0xff000000u), 0);
    fe::SetMargin(68, 572, 0, 480);
}

void GameMenuRenderer::SetupForText(float level) {
    // Sets mFade directly and leaves menuFade as it is, so the next FadeStep replaces this level.
    Quad_Z = 0.0f;
    mFade = level;
    Misc();
}

void GameMenuRenderer::FullScreenRect(unsigned int colour) {
    // The corners go in the order top left, top right, bottom left, bottom right.
    DrawFlatRect(0, 0, 640, 0, 0, 480, 640, 480, colour);
}

// ---------------------------------------------------------------- menu pages

void GameMenuRenderer::PrintLinks() {
    // Relies on AddMenuScreen having set the entry table, the grid position and the counts for
    // this page.
    const std::uint32_t* entries = linkTexts;
    for (long long i = 0; i < mLinkCount; ++i) {
        const bool cursor = i == mLinkCursor;
        int flags = cursor ? 20 : 4;
        const std::uint32_t text = entries ? entries[i] : kNoText;
        float x = mGridX + 16.0f;
        float y = mGridY + 8.0f + static_cast<float>(i) * mRowSpacing;
        // In two columns the entries fill row by row, left then right: entry 3 is in row 3 / 2 = 1
        // on the right. Its x is taken from the right edge of the grid, 100 + 440 - 20 = 520 on a
        // menu page, and flag 1 is added for it.
        if (mColumnStep != 0.0f) {
            y = mGridY + 8.0f + static_cast<float>(i / 2) * mRowSpacing;
            if (i % 2) {
                x = mGridX + mGridWidth - 20.0f;
                flags |= 1;
            }
        }
        fe::Print(text, x, y, flags, cursor ? 1.0f : 0.0f);
    }
}

void GameMenuRenderer::AddMenuScreen(GMScreen* s, float dt) {
    if (!s) return;
    // 1.
    mCurrentScreen = this;
    Quad_Z = 0.0f;
    // Must come before Misc, which works out the text colours for the fade level of this frame.
    FadeStep(dt);
    Misc();
    // 2. The veil.
    Veil();
    // 3. The title bar.
    mTitleText = kMenuTitle;
    PrintTitle();
    // 4. The header box.
    mGridWidth = 440.0f;
    // A subtitle is already a string while the title is a text id, so the title is turned into a
    // string too and both go to the string form of the header. Without pUniCode the subtitle is
    // dropped and the title is printed by id.
    if (s->subtitle && pUniCode)
        PrintMiniHeader(pUniCode->PrintedString(s->title, 100.0f, 120.0f), s->subtitle, nullptr, 100.0f, 120.0f, 440.0f,
                        0);
    else
        PrintMiniHeader(s->title, kNoText, kNoText, 100.0f, 120.0f, 440.0f, 0);
    // 5. The grid.
    linkTexts = s->entries;
    // The grid starts 16 below the header's y of 120. PrintLinks adds 16 and 8, so the first entry
    // is at 116, 144.
    mGridX = 100.0f;
    mGridY = 136.0f;
    mGridDivider = 0.0f;
    // The counts must be in place before the grid is drawn, since it reads them from the base's
    // lists.
    SetEntries(s->count, s->selected);
    // 6.
    DrawTextGrid();
    // The texts are stored after the grid so that they go over it.
    PrintLinks();
    DrawBlackBorder();
    // 7.
    PrintInstructions(s->instructionChoice ? 0xdce887b0u : 0x3ec14a3bu, 592.0f, 422.0f, 1);
}

void GameMenuRenderer::AddDialog(GMScreen* s, float) {
    if (!s) return;
    mCurrentScreen = this;
    Quad_Z = 0.0f;
    Misc();
    // The box over the page beneath ends at 478 when that page is faded out and one border height
    // higher when it is fully in. With a border of 40 and mFade 0.25 it ends at 478 - 40 + 10 =
    // 448.
    const float b = mBorderHeight;
    DrawBox(0.0f, 0.0f, 640.0f, 478.0f - b + mFade * b, 4, 1.0f);
    mGridX = 176.0f;
    mGridY = 185.0f;
    mGridWidth = 288.0f;
    mGridDivider = 0.0f;
    SetEntries(s->count, s->selected);
    DrawTextGrid();
    // The grid has already been drawn with 288 and the header gets its width as an argument. The
    // zero stays in the field afterwards; menu and option pages set their own width before
    // drawing.
    mGridWidth = 0.0f;
    PrintMiniHeader(s->title, kNoText, kNoText, 176.0f, 169.0f, 288.0f, 0);
    // Dialog entries are always in one column with a fixed spacing of 25, independent of
    // mRowSpacing, so the third is at 193 + 50 = 243.
    for (int i = 0; i < s->count; ++i) {
        const bool cursor = i == s->selected;
        fe::Print(s->entries ? s->entries[i] : kNoText, 192.0f, 193.0f + static_cast<float>(i) * 25.0f,
                  cursor ? 20 : 4, cursor ? 1.0f : 0.0f);
    }
}

// ---------------------------------------------------------------- option pages

int GameMenuRenderer::SliderBlocks(const GMOption& o) {
    // Gives 0 to 10 blocks, rounded down, for the value's place between minimum and maximum. The
    // value itself is not changed, even when it lies outside the bounds.
    if (!o.value) return 0;
    switch (o.kind) {
    case GMOption::kSliderByte:
    case GMOption::kSliderInt: {
        const int range = o.maximum.i - o.minimum.i;
        // A slider without a range draws an empty bar.
        if (range <= 0) return 0;
        const int v = o.kind == GMOption::kSliderByte ? *static_cast<const std::uint8_t*>(o.value)
                                                      : *static_cast<const int*>(o.value);
        // Multiplying before the integer division keeps the fraction: 75 between 50 and 150 is 25
        // * 10 / 100, so 2 blocks. The clamp covers a value outside its bounds.
        return std::clamp((v - o.minimum.i) * 10 / range, 0, 10);
    }
    case GMOption::kSliderFloat: {
        const float range = o.maximum.f - o.minimum.f;
        // Written as a negated test so that a range that is not a number also gives an empty bar.
        if (!(range > 0.0f)) return 0;
        const float v = *static_cast<const float*>(o.value);
        return std::clamp(static_cast<int>((v - o.minimum.f) * 10.0f / range), 0, 10);
    }
    default:
        return 0;
    }
}

void GameMenuRenderer::DisplaySliderBar(int blocks, float x, float y) {
    for (int k = 0; k < blocks; ++k) {
        // Block k takes k * 18 off the green byte of 192: the tenth block has 192 - 162 = 30. From
        // a twelfth block on the subtraction would borrow from the next byte, so callers must stay
        // within the 10 that SliderBlocks allows. The text colours stay changed after the call.
        fe::SetColours(ApplyFadeToColour(0xff00c0ffu - static_cast<unsigned>(k) * 0x1200u), 0, 0, 0);
        if (pUniCode) {
            const char16_t block[2] = {10, 0};
            pUniCode->Print(block, x + 15.0f * static_cast<float>(k), y, 0, 0.0f);
        }
    }
}

void GameMenuRenderer::PrintOption(GMOption* o, float x, float y, unsigned int line, unsigned int, long selected) {
    if (!o) return;
    // The cursor state is worked out again from line and selected; the flags argument is not used.
    const bool cursor = static_cast<long>(line) == selected;
    const int flags = cursor ? 20 : 4;
    const std::uint32_t quadColour = ApplyFadeToColour(cursor ? 0xffffffffu : 0xff808080u);
    switch (o->kind) {
    case GMOption::kOnOff:
    case GMOption::kListByte:
    case GMOption::kListInt: {
        // Unlike a slider, which still draws an empty bar, a text option without a value or a text
        // table draws nothing.
        if (!o->value || !o->values) return;
        int index = 0;
        if (o->kind == GMOption::kOnOff)
            index = *static_cast<const std::uint8_t*>(o->value) ? 1 : 0;
        else if (o->kind == GMOption::kListByte)
            index = *static_cast<const std::uint8_t*>(o->value);
        else
            index = *static_cast<const int*>(o->value);
        // An index outside the list shows nothing.
        const int last = o->kind == GMOption::kOnOff ? 1 : o->maximum.i;
        // Keeps a stray value in the edited variable from reading past the end of the text table.
        if (index < 0 || index > last) return;
        fe::Print(o->values[index], x, y, flags | 2, cursor ? 1.0f : 0.0f);
        break;
    }
    case GMOption::kSliderByte:
    case GMOption::kSliderInt:
        fe::Quad("sound_bar.shader", x, y, 256.0f, 16.0f, 0, 0, 1, 1, quadColour);
        DisplaySliderBar(SliderBlocks(*o), x + 44.0f, y);
        break;
    case GMOption::kSliderFloat:
        // A float slider sits 7 further left, and its blocks take the same shift so that they stay
        // 44 from the bar's left edge.
        fe::Quad("sound_bar.shader", x - 7.0f, y, 256.0f, 16.0f, 0, 0, 1, 1, quadColour);
        DisplaySliderBar(SliderBlocks(*o), x - 7.0f + 44.0f, y);
        break;
    default:
        break;
    }
}

void GameMenuRenderer::AddOptionsScreen(GMOptionsScreen* s, float dt) {
    if (!s) return;
    // 1.
    mCurrentScreen = this;
    // A page with its own fade leaves menuFade alone, so IsFadedOut and IsFadedIn tell nothing
    // about it; its progress is in ownFadeLevel. It also draws no veil or title bar below.
    if (s->ownFade) {
        s->ownFadeLevel = std::clamp(s->ownFadeLevel + 4.0f * dt, 0.0f, 1.0f);
        mFade = 1.0f - s->ownFadeLevel;
    } else {
        FadeStep(dt);
    }
    Quad_Z = 0.0f;
    Misc();
    // 2.
    if (!s->ownFade) {
        Veil();
        mTitleText = kMenuTitle;
        PrintTitle();
    }
    // A hidden page skips only its header, grid and lines; fade, veil, title and bottom line go on
    // as usual.
    if (!s->hidden && s->lines) {
        // 4.
        mGridWidth = s->width;
        mGridX = s->x;
        mGridY = s->y;
        PrintMiniHeader(s->title, kNoText, kNoText, s->x, s->y - 16.0f, s->width, 0);
        // The offset splits the grid into labels and values, and text values are centred in the
        // right part. With the defaults that is 100 + 180 + 260 / 2 - 8 = 402; with values only it
        // is the middle of the page, 100 + 220 = 320.
        const float offset = s->valuesOnly ? 0.0f : s->valueOffset;
        mGridDivider = offset;
        SetEntries(s->count, s->selected);
        DrawTextGrid();
        // 5.
        const float centre = s->valuesOnly ? s->x + s->width / 2.0f : s->x + offset + (s->width - offset) / 2.0f - 8.0f;
        // 6-7.
        for (int i = 0; i < s->count; ++i) {
            GMOption& o = s->lines[i];
            const float y = s->y + 8.0f + static_cast<float>(i) * mRowSpacing;
            const bool cursor = i == s->selected;
            const int flags = cursor ? 20 : 4;
            // Set again for each line because DisplaySliderBar leaves its block colours behind,
            // and the next label would be printed in them.
            fe::SetColours(ApplyFadeToColour(0xffb2f3fdu), ApplyFadeToColour(0xff5394c0u), ApplyFadeToColour(0xff000000u),
                           0);
            if (!s->valuesOnly) fe::Print(o.label, s->x + 16.0f, y, flags, cursor ? 1.0f : 0.0f);
            if (o.kind == GMOption::kLabel) continue;
            const bool list = o.kind == GMOption::kListByte || o.kind == GMOption::kListInt;
            // The arrows appear only where a press can change something: a list whose minimum
            // equals its maximum has a single choice and gets none.
            if (cursor && (!list || o.maximum.i - o.minimum.i > 0)) SelectionArrows(flags, y, 4.0f);
            const bool text = o.kind == GMOption::kOnOff || list;
            // Text values are placed by the column's centre, slider bars by its left edge.
            PrintOption(&o, text ? centre : s->x + offset, y, static_cast<unsigned>(i), static_cast<unsigned>(flags),
                        s->selected);
        }
    }
    // 8.
    if (s->noBottomLine) return;
    DrawBlackBorder();
    // shortInstructions wins when both flags are set. With neither, the right-hand text changes
    // and the left-hand one is still shown.
    if (s->shortInstructions) {
        PrintInstructions(0x3ec14a3bu, 592.0f, 422.0f, 1);
    } else if (s->instructionsWithCancel) {
        PrintInstructions(0x3ec14a3bu, 592.0f, 422.0f, 1);
        PrintInstructions(0xa8028a75u, 48.0f, 422.0f, 0);
    } else {
        PrintInstructions(0x47d85641u, 592.0f, 422.0f, 1);
        PrintInstructions(0xa8028a75u, 48.0f, 422.0f, 0);
    }
}

// ---------------------------------------------------------------- tints and icons

void GameMenuRenderer::AddFade(ENTITYVEXAPlayer* player, unsigned int colour) {
    WorldSceneView* view = player ? player->GetMyWorldSceneView() : nullptr;
    // No player or no view means no tint, so callers need not test for either.
    if (!view) return;
    const RenderViewPort& r = view->GetMyRenderViewPort();
    Quad_Z = 0.0f;
    // The viewport holds edges while the quad takes a size: a lower half from 240 to 480 gives a
    // height of 240.
    fe::Quad(kFlatShader, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, 1, 1, colour);
}

void GameMenuRenderer::AddVoiceRecIndicator(int player, unsigned int colour1, unsigned int colour2) {
    if (!Game::Instance() || player < 0 || player >= 2) return;
    Quad_Z = 0.0f;
    // The screen is split into halves of 240, so the icons are at y 36 for player 0 and 276 for
    // player 1.
    const float y = static_cast<float>(player) * 240.0f + 36.0f;
    fe::Quad("voice_01.shader", 547.2f, y, 44.8f, 44.8f, 0, 0, 1, 1, colour1);
    fe::Quad("voice_02.shader", 547.2f, y, 44.8f, 44.8f, 0, 0, 1, 1, colour2);
}

unsigned int GameMenuRenderer::GetPlayerColour(int index, bool faded) {
    // The alpha runs against mFade: at 0.25 it is 0.75 * 255, cut to 191.
    const unsigned alpha = faded ? static_cast<unsigned>(static_cast<int>((1.0f - mFade) * 255.0f)) : 255u;
    // The mask keeps the table lookups within 0 to 3; GetColourAsInt still gets the index as it
    // came.
    const int i = index & 3;
    unsigned int colour;
    if (pGameInfo && pGameInfo->TeamPlay) {
        const int team = pGameInfo->PlayerTeam[i];
        // The team number comes from a table and is checked before it is used as an index; one out
        // of range counts as not having won.
        const bool bright = team >= 0 && team < GameInfo::kPlayers && pGameInfo->MatchWinner[team];
        colour = ENTITYVEXAPlayer::GetColourAsInt(index, bright);
    } else {
        // The conditional binds looser than the and, so without game info the result is the colour
        // of a player who has not won.
        colour = pGameInfo && pGameInfo->MatchWinner[i] ? 0xffb2f3fdu : 0xff5394c0u;
    }
    return WithAlphaByte(colour, alpha);
}

// ---------------------------------------------------------------- the frame

int GameMenuRenderer::ScreenTrianglesStored() {
    const Vorn::QIBTriInfo* info = Vorn::QIBTriRendGetInfo();
    return info ? info->screenCount : 0;
}

namespace {

// The screen triangles stored since `storedBefore` were, in the triangle
// pool: [first, middle), the last stored first; [middle, last) holds the
// ones stored before them. Screen triangle k (from 0) sits at capacity - 1 - k
// and the pool is drawn from index capacity - count up. False without a pool.
struct StoredSince {
    decltype(Vorn::QIBTriInfo::triangles)::iterator first, middle, last;
};
bool FindStoredSince(int storedBefore, StoredSince& out) {
    Vorn::QIBTriInfo* info = Vorn::QIBTriRendGetInfo();
    if (!info) return false;
    // The smaller of the stated capacity and the real array size, so that the iterators below
    // cannot leave the array.
    const int capacity = std::min<int>(info->capacity, static_cast<int>(info->triangles.size()));
    const int count = std::clamp(info->screenCount, 0, capacity);
    // If the pool holds fewer triangles than when the count was taken, this becomes count and the
    // new range is empty. With capacity 100, count 10 and 4 stored before, first is 90, middle 96
    // and last 100.
    const int before = std::clamp(storedBefore, 0, count);
    out.first = info->triangles.begin() + (capacity - count);
    out.middle = info->triangles.begin() + (capacity - before);
    out.last = info->triangles.begin() + capacity;
    return true;
}

} // namespace

void GameMenuRenderer::DrawInStoredOrder(int storedBefore) {
    StoredSince range;
    // Three new triangles lie in the pool as C B A and become A B C, so C is drawn last, on top.
    // Older triangles keep their places and are still drawn after these. A second call on the same
    // range would undo the first.
    if (FindStoredSince(storedBefore, range)) std::reverse(range.first, range.middle);
}

void GameMenuRenderer::DrawLastInStoredOrder(int storedBefore) {
    // Turned, then moved behind the others, the new triangles are drawn last
    // and in their own order.
    StoredSince range;
    // With X and Y stored earlier the pool reads C B A Y X; the reversal gives A B C Y X and the
    // rotation Y X A B C. The pool is then no longer in plain stored order, so a DrawInStoredOrder
    // with an earlier count has to run before this.
    if (!FindStoredSince(storedBefore, range)) return;
    std::reverse(range.first, range.middle);
    std::rotate(range.first, range.middle, range.last);
}

void GameMenuRenderer::Render() {
    // 1.
    MenuCamera camera(overlayViewport);
    // 2.
    Vorn::IGammaManager* gamma = theVorn ? theVorn->GetGammaManager() : nullptr;
    float saved = 1.0f;
    if (gamma) {
        // The scale in use is kept and put back after the draw, so the menu's 1.0 does not carry
        // over to whatever is drawn next.
        saved = gamma->GetScale();
        gamma->SetScale(1.0f);
    }
    // 3-4. The messages darken and cover everything drawn this frame,
    // the game's own pages too, so they are drawn last.
    const int stored = ScreenTrianglesStored();
    // The count is taken just before this call, so only the triangles stored by the messages are
    // moved to the end. Both steps must come before the world is rendered.
    TrcMessageRenderCallback();
    DrawLastInStoredOrder(stored);
    if (theWorld) theWorld->RenderFromCameraView(&camera);
    // 5-6.
    if (gamma) gamma->SetScale(saved);
    // Moves the text glow on by the frame step, after this frame's view has been rendered.
    if (pUniCode && theWorld) pUniCode->UpdateGlowColour(theWorld->frameStep);
}
