// The front end's camera and its calls into the text printer and the
// screen-space quads.
#include "FrontEnd/FrontEndDraw.h"


#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "hud/UniCode.h"
#include "platform/ee/kernel.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"

// Supplies the front end's projection and turns screen layouts into printed text and textured
// quads. The fe functions are thin wrappers that do nothing, or return zero, while the text
// printer or renderer is absent, and the quad ones also count their calls. The BaseScreenProcess
// helpers build on them: boxes, lines, grids, title bars and headers reduce to Quad, QuadCorners,
// Shape or Strip, with most colours first passed through the screen's fade. DrawBackground also
// advances the shared background and logo animation by one step per call, so its speed follows the
// number of draws.
FrontEndMyCamera::FrontEndMyCamera() { GetPerspectiveMatrix(); }

Vorn::IViewport* FrontEndMyCamera::GetViewport() { return theVorn ? theVorn->GetDisplayViewport() : nullptr; }

// Rebuilds the matrix on every call. The half angle is 30 degrees, giving f = 1.732 vertically and
// 0.75 * f = 1.299 horizontally for a 4:3 picture.
const MathLib::Matrix& FrontEndMyCamera::GetPerspectiveMatrix() {
    const float f = 1.0f / std::tan(0.5235988f);
    projectionMatrix = MathLib::Matrix::_identity;
    projectionMatrix.row[0].x = 0.75f * f;
    projectionMatrix.row[1].y = f;
    // Maps depth 10 to 0 and depth 50000 to about 1 after the divide by w: 10 * 1.0002 - 10.002 =
    // 0. These constants and the 10 and 50000 in the projection data below describe the same range
    // and must change together.
    projectionMatrix.row[2].z = 1.0002f;
    projectionMatrix.row[2].w = 1.0f;
    projectionMatrix.row[3].z = -10.002f;
    // Clears the 1 left by the identity, so w is purely the view depth.
    projectionMatrix.row[3].w = 0.0f;
    projection = Vorn::VornProjectionData{10.0f, 50000.0f, 0.0f, 1.0f, 1, 0};
    return projectionMatrix;
}

namespace fe {
namespace {

// Counts requested draws, including those dropped for want of a renderer or material, until
// TakeQuadCount reads and resets it.
int quadCount = 0;

// The material of a shader by name; -1 when the renderer has none of it.
int Material(Vorn::ITriangleRenderer* triangles, const char* shader) {
    RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
    // A null shader name selects the flat, untextured material.
    return triangles->FindMaterial(RsrcManager::ResourceHandle(shader ? shader : "untextured_alpha.shader", pool));
}

} // namespace

// Texts are drawn through the text printer; the frontend trace also names
// each id-printed text on the console (once when it appears or changes at
// its place), and without it the front end's texts stay off the console so
// the level traces stay as they are.
unsigned Print(std::uint32_t id, float x, float y, int flags, float param) {
    if (!pUniCode) return 0;
    if (platform::TraceOn("frontend"))
        return pUniCode->Print(id, x, y, static_cast<unsigned>(flags), param);
    // The text is resolved first and printed as a string, which is what keeps the id off the
    // console; an id that yields no text prints nothing and returns 0.
    const char16_t* text = pUniCode->PrintedString(id, x, y);
    return text ? pUniCode->Print(text, x, y, static_cast<unsigned>(flags), param) : 0;
}

void PrintString(const char* text, float x, float y, int flags, float param) {
    if (!text) return;
    if (pUniCode) pUniCode->Print(text, x, y, static_cast<unsigned>(flags), param);
    // The bar glyph (a volume bar's segment) is not a text line.
    if (!platform::TraceOn("frontend") || text[0] == '\n') return;
    // Keyed by the position cut to whole units, holding the last text printed there and the
    // vertical blank it was printed at.
    static std::map<std::pair<int, int>, std::pair<std::string, std::uint64_t>> shown;
    const std::uint64_t now = platform::VBlankCount();
    // try_emplace leaves an existing entry alone, so the old text and time are still there to
    // compare before they are overwritten below.
    auto [it, inserted] = shown.try_emplace({static_cast<int>(x), static_cast<int>(y)}, text, now);
    // A text counts as new if it skipped at least one blank. Last printed at 100, it stays quiet
    // at 101 (101 < 101 is false) but is logged again at 102.
    const bool appears = inserted || it->second.first != text || it->second.second + 1 < now;
    it->second = {text, now};
    if (appears) scePrintf("text \"%s\" at (%d, %d)\n", text, static_cast<int>(x), static_cast<int>(y));
}

void FillIn(int index, const char16_t* text) {
    if (pUniCode) pUniCode->FillinString(index, text);
}

void SetColour(int index, std::uint32_t colour) {
    // The index goes straight into the printer's array, so anything outside 0 to 3 is dropped
    // here.
    if (!pUniCode || index < 0 || index > 3) return;
    pUniCode->colours[index] = colour;
}

// The alternative colour is the one disabled entries print in.
void SetColours(std::uint32_t main, std::uint32_t highlight, std::uint32_t shadow, std::uint32_t alternative) {
    if (pUniCode) pUniCode->SetColours(main, highlight, shadow, alternative);
}

void SetMargin(int left, int right, int top, int bottom) {
    if (pUniCode) pUniCode->SetMargin(left, right, top, bottom);
}

void SetFont(int font) {
    if (pUniCode) pUniCode->SetFont(font);
}

float StringWidth(std::uint32_t id, float scale) { return pUniCode ? pUniCode->StringWidth(id, scale) : 0.0f; }
float StringWidth(const char* text, float scale) { return pUniCode ? pUniCode->StringWidth(text, scale) : 0.0f; }

void Quad(const char* shader, float x, float y, float w, float h, float u, float v, float tw, float th,
          std::uint32_t colour) {
    Vorn::ITriangleRenderer* triangles = theVorn ? theVorn->GetTriangleRenderer() : nullptr;
    ++quadCount;
    if (!triangles) return;
    const int material = Material(triangles, shader);
    if (material < 0) return;
    DrawQuad(triangles, material, x, y, w, h, u, v, tw, th, colour);
}

// The colours pointer must give four values. The turned form goes through DrawQuadROT, which
// DrawHighlightLine uses to lay its upright band texture along a horizontal line.
void QuadCorners(const char* shader, float x, float y, float w, float h, float u, float v, float tw, float th,
                 const std::uint32_t* colours, bool turned) {
    Vorn::ITriangleRenderer* triangles = theVorn ? theVorn->GetTriangleRenderer() : nullptr;
    ++quadCount;
    if (!triangles) return;
    const int material = Material(triangles, shader);
    if (material < 0) return;
    if (turned)
        DrawQuadROT(triangles, material, x, y, w, h, u, v, tw, th, colours[0], colours[1], colours[2], colours[3]);
    else
        DrawQuad(triangles, material, x, y, w, h, u, v, tw, th, colours[0], colours[1], colours[2], colours[3]);
}

// Takes four free corners as x, y pairs, in the order top left, top right, bottom left, bottom
// right as DrawFlatRect's callers pass them.
void Shape(const char* shader, const float* xy, const std::uint32_t* colours) {
    Vorn::ITriangleRenderer* triangles = theVorn ? theVorn->GetTriangleRenderer() : nullptr;
    ++quadCount;
    if (!triangles) return;
    const int material = Material(triangles, shader);
    if (material < 0) return;
    DrawQuadShape(triangles, material, xy[0], xy[1], xy[2], xy[3], xy[4], xy[5], xy[6], xy[7], colours[0], colours[1],
                  colours[2], colours[3]);
}

// Draws two triangles sharing the middle two vertices, so the four points must zigzag across the
// shape rather than go around it. Unlike the other quad calls it takes its depth from the caller.
void Strip(const char* shader, const float* xy, const float* uv, const std::uint32_t* colours, float z) {
    Vorn::ITriangleRenderer* triangles = theVorn ? theVorn->GetTriangleRenderer() : nullptr;
    ++quadCount;
    if (!triangles) return;
    const int material = Material(triangles, shader);
    if (material < 0) return;
    // The negative check above has to come first, since the cast would turn -1 into a huge index.
    triangles->BeginTriangleStrip(static_cast<unsigned int>(material), true);
    for (int k = 0; k < 4; ++k)
        triangles->RegisterVertex(Vorn::TriangleVertex{MathLib::Vec3f{xy[2 * k], xy[2 * k + 1], z}, uv[2 * k],
                                                       uv[2 * k + 1], Vorn::Colour::FromWord(colours[k])});
    triangles->End();
}

int TakeQuadCount() {
    const int n = quadCount;
    quadCount = 0;
    return n;
}

} // namespace fe

// ---- the drawing helpers of the screens ---------------------------------------------

#include "FrontEnd/BaseScreenProcess.h"
#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "Components/MathLib/vector.h"
#include "Vorn/Renderable.h"

namespace {

constexpr const char* kFlat = "untextured_alpha.shader";
constexpr const char* kButtons = "buttons_all.shader";

std::uint32_t WithAlpha(std::uint32_t colour, std::uint32_t alpha) {
    // Alpha is capped at 255 because a larger value would lose its high bits in the shift: 256
    // would come out as 0, fully transparent. For example, colour 0x0080FF with alpha 64 gives
    // 0x400080FF.
    return (colour & 0x00FFFFFFu) | (alpha > 255 ? 255u : alpha) << 24;
}

float Sin(float degrees) { return MathLib::TableSin(degrees * 0.017453292f); }
float Cos(float degrees) { return MathLib::TableCos(degrees * 0.017453292f); }

} // namespace

std::uint32_t BaseScreenProcess::ApplyFadeToColour(std::uint32_t colour) const {
    if (mNoFade) return colour;
    // mFade runs from 0, fully shown, to 1, gone. Alpha 0x80 at a fade of 0.5 becomes 64; at 0.9
    // it becomes 12, which the next line drops to 0. That cut-off also hides a colour whose own
    // alpha is below 16, even with no fade.
    unsigned a = static_cast<unsigned>(static_cast<float>(colour >> 24) * (1.0f - mFade));
    if (a < 16) a = 0;
    return WithAlpha(colour, a);
}

void BaseScreenProcess::DrawFlatRect(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                                     std::uint32_t colour) {
    DrawFlatRect(x0, y0, x1, y1, x2, y2, x3, y3, colour, colour, colour, colour);
}

void BaseScreenProcess::DrawFlatRect(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                                     std::uint32_t colourA, std::uint32_t colourB) {
    // Corners alternate left and right, so A, B, A, B makes a left-to-right gradient.
    DrawFlatRect(x0, y0, x1, y1, x2, y2, x3, y3, colourA, colourB, colourA, colourB);
}

void BaseScreenProcess::DrawFlatRect(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                                     std::uint32_t c0, std::uint32_t c1, std::uint32_t c2, std::uint32_t c3) {
    const float xy[8] = {x0, y0, x1, y1, x2, y2, x3, y3};
    const std::uint32_t colours[4] = {c0, c1, c2, c3};
    fe::Shape(kFlat, xy, colours);
}

void BaseScreenProcess::DrawBox(float x0, float y0, float x1, float y1, unsigned flags, float alpha) {
    // The fade is the current screen's (the in-game menu makes itself current).
    const BaseScreenProcess* faded = mCurrentScreen;
    // The fade is applied first and the box's own alpha scales the result: 0x80 with alpha 0.5
    // ends at 64. With no current screen the colours are used unfaded.
    auto fade = [&](std::uint32_t c) {
        const std::uint32_t f = faded ? faded->ApplyFadeToColour(c) : c;
        return WithAlpha(f, static_cast<std::uint32_t>(static_cast<float>(f >> 24) * alpha));
    };
    const float w = x1 - x0, h = y1 - y0;
    // The bits add up rather than exclude each other: 1, 4 and 8 lay down black fills of rising
    // opacity, and 2 adds a glowing white outline. The extras biography passes 3 for a half-dark
    // panel with an outline.
    if (flags & 1) fe::Quad(kFlat, x0, y0, w, h, 0, 0, 1, 1, fade(0x80000000u));
    if (flags & 4) fe::Quad(kFlat, x0, y0, w, h, 0, 0, 1, 1, fade(0xC0000000u));
    if (flags & 8) fe::Quad(kFlat, x0, y0, w, h, 0, 0, 1, 1, fade(0xFF000000u));
    if (flags & 2) {
        const std::uint32_t white = fade(0xFFFFFFFFu);
        DrawHighlightLine(x1, y0, x1, y1, white, 1);
        DrawHighlightLine(x0, y0, x0, y1, white, 1);
        DrawHighlightLine(x0, y0, x1, y0, white, 1);
        DrawHighlightLine(x0, y1, x1, y1, white, 1);
    }
}

void BaseScreenProcess::DrawHighlightLine(float x0, float y0, float x1, float y1, std::uint32_t colour, int mode) {
    DrawHighlightLine(x0, y0, x1, y1, colour, colour, mode);
}

void BaseScreenProcess::DrawHighlightLine(float x0, float y0, float x1, float y1, std::uint32_t colourStart,
                                          std::uint32_t colourEnd, int mode) {
    const float vh = 0.01171875f;
    // The mode picks a band of the buttons texture. Mode 0 is a sharp line one unit wide that
    // samples one thirty-second of the texture's width; modes 1 and 2 are glows 32 units wide,
    // centred on the line by the half offset.
    const float vt = mode == 0 ? 0.923828125f : mode == 1 ? 0.876953125f : 0.892578125f;
    const float tw = mode == 0 ? 1.0f / 32.0f : 1.0f;
    const float band = mode == 0 ? 1.0f : 32.0f;
    const float half = mode == 0 ? 0.0f : 16.0f;
    // The colours run from the (x0, y0) end to the (x1, y1) end.
    const std::uint32_t corners[4] = {colourStart, colourStart, colourEnd, colourEnd};
    // The comparisons are exact, so a line meant to be upright or level must be given identical
    // coordinates. A glow at x = 100 covers 84.5 to 116.5. The extra 1 in the height takes in the
    // end row, so a line of zero length still draws one unit. Pass the upper end first, as the
    // height is y1 - y0.
    if (x0 == x1) {
        const std::uint32_t down[4] = {colourStart, colourStart, colourEnd, colourEnd}; // top pair, bottom pair
        fe::QuadCorners(kButtons, x0 - half + 0.5f, y0 + 0.5f, band, y1 - y0 + 1.0f, 0.0f, vt, tw, vh, down, false);
    } else if (y0 == y1) {
        fe::QuadCorners(kButtons, x0 + 0.5f, y0 - half + 0.5f, x1 - x0, band, 0.0f, vt, tw, vh, corners, true);
    } else {
        // A strip from a to b at depth 0.99, the band's texture along the
        // line and its width (one texel for the sharp line, the whole strip
        // for a glow) across it.
        const float ax = x0 + 0.5f, ay = y0 + 0.5f, bx = x1 + 0.5f, by = y1 + 0.5f;
        // A slanted line is widened by a fixed offset, not one computed from its direction: the
        // sharp form is 2 units tall, and the glow spreads by (-16, 16) to one side and (16, -16)
        // to the other.
        const float dx = mode == 0 ? 0.0f : -16.0f, dy = mode == 0 ? 2.0f : 16.0f;
        const float xy[8] = {ax + dx, ay + dy, bx + dx, by + dy, ax - dx, ay - (mode == 0 ? 0.0f : dy),
                             bx - dx, by - (mode == 0 ? 0.0f : dy)};
        const float uv[8] = {0.0f, vt, 0.0f, vt + vh, tw, vt, tw, vt + vh};
        const std::uint32_t colours[4] = {colourStart, colourStart, colourEnd, colourEnd};
        fe::Strip(kButtons, xy, uv, colours, 0.99f);
    }
}

void BaseScreenProcess::DrawBlackBorder() {
    const float h = mBorderHeight;
    // The bar slides off the bottom as the screen fades. With a height of 60 its top is at 420
    // when shown, 450 at half fade and 480 when gone. PrintInstructions adds the same shift, which
    // keeps its text on the bar.
    const float top = 480.0f - h + mFade * h;
    DrawFlatRect(0, top, 640, top, 0, top + h, 640, top + h, ApplyFadeToColour(0x60000000u));
    DrawHighlightLine(0, top, 640, top, 0xFFA5C7F8u, 0);
}

void BaseScreenProcess::DrawTitleBar(std::uint32_t title, float y, float height, float scale) {
    // The gap for the title is its printed width plus padding, centred on 320. A width of 200 at
    // scale 1.25 gives 216, so the gap runs from 212 to 428.
    const float w = fe::StringWidth(title, scale) + (scale == 1.25f ? 16.0f : 8.0f);
    const float left = 320.0f - w / 2.0f, right = 320.0f + w / 2.0f;
    const std::uint32_t a = ApplyFadeToColour(0xFFA5C7F8u), b = ApplyFadeToColour(0x806C8FDCu);
    DrawBox(48, y, 592, y + height, 2, 1.0f);
    // The two bars flank the title with edges slanted by 12, and their brighter colour a sits next
    // to the text while b is at the outer ends.
    DrawFlatRect(48, y + 3, left - 12, y + 3, 48, y + height - 2, left, y + height - 2, b, a, b, a);
    DrawFlatRect(right, y + 3, 592, y + 3, right + 12, y + height - 2, 592, y + height - 2, a, b, a, b);
}

void BaseScreenProcess::PrintTitle() {
    if (!mShowTitle) return;
    // 0xFFFFFFFF in mTitleText means no override, and the screen's own title is used.
    const std::uint32_t title = mTitleText != 0xFFFFFFFFu ? mTitleText : mScreenTitleText;
    DrawTitleBar(title, 32, 21, 1.25f);
    fe::Print(title, 320, 33, fe::kPrintCentre | fe::kPrintScaled, 1.25f);
}

void BaseScreenProcess::DrawGreyGriding(float x0, float x1, float y, long rows) {
    const std::uint32_t grey = ApplyFadeToColour(0xFF808080u);
    const float bottom = y + static_cast<float>(rows) * mRowSpacing;
    // Draws the right edge but no left one. The divider is measured from mGridX, not from x0, so
    // the indent passed in does not move it.
    DrawHighlightLine(x1, y, x1, bottom, grey, 0);
    if (mGridDivider != 0.0f) DrawHighlightLine(mGridX + mGridDivider, y, mGridX + mGridDivider, bottom, grey, 0);
    // One more line than there are rows, to close the last row: five rows take six lines.
    for (long r = 0; r <= rows; ++r) {
        const float ry = y + static_cast<float>(r) * mRowSpacing;
        DrawHighlightLine(x0, ry, x1, ry, grey, 0);
    }
}

void BaseScreenProcess::DrawTextGrid() {
    const std::uint32_t fill = ApplyFadeToColour(0x80000000u), white = ApplyFadeToColour(0xFFFFFFFFu);
    // A screen with two or more links is laid out by its links, any other by its choices; the
    // count and the cursor must come from the same source.
    const bool links = mLinkCount >= 2;
    const long long entries = links ? mLinkCount : mChoiceCount;
    const long long cursor = links ? mLinkCursor : mChoiceCursor;
    const float L = mGridX, R = L + mGridWidth, T = mGridY, RS = mRowSpacing;
    auto fillRect = [&](float x0, float y0, float x1, float y1) {
        // Empty or inverted rectangles are skipped, which happens when the cursor row touches an
        // edge of the block.
        if (x1 > x0 && y1 > y0) fe::Quad(kFlat, x0, y0, x1 - x0, y1 - y0, 0, 0, 1, 1, fill);
    };
    if (mColumnStep == 0.0f) {
        // Draws one framed block of rows. The height is the rows plus 4 above and 10 below: five
        // rows of 25 starting at 100 end at 239. The cursor may lie outside the block, in which
        // case the whole block is filled and no row is picked out.
        auto block = [&](float t, long long rows, long long cur) {
            const float B = t + 4 + static_cast<float>(rows) * RS + 10;
            if (cur >= 0 && cur < rows) {
                const float r0 = t + 4 + static_cast<float>(cur) * RS, r1 = r0 + RS;
                // The fill goes around the selected row, leaving it clear apart from a strip 16
                // wide at the right. The left edge is likewise drawn in two pieces, so the row
                // stands out as a tab open to the left.
                fillRect(R - 16, r0, R, r1);
                fillRect(L, t, R, r0);
                fillRect(L, r1, R, B);
                DrawGreyGriding(L + mGridIndent, R - 16, t + 4, static_cast<long>(rows));
                DrawHighlightLine(L, t + 1, L, r0, white, 1);
                DrawHighlightLine(L, r1 + 1, L, B, white, 1);
                DrawHighlightLine(L - 2, r0, R - 15, r0, white, 1);
                DrawHighlightLine(L - 2, r1, R - 15, r1, white, 1);
                DrawHighlightLine(R - 16, r0 + 1, R - 16, r1 - 1, white, 1);
            } else {
                fillRect(L, t, R, B);
                DrawHighlightLine(L, t, L, B, white, 1);
                DrawGreyGriding(L + mGridIndent, R - 16, t + 4, static_cast<long>(rows));
            }
            DrawHighlightLine(L - 2, t, R + 1, t, white, 1);
            DrawHighlightLine(L - 2, B, R + 1, B, white, 2);
            DrawHighlightLine(R, t + 1, R, B - 1, white, 2);
        };
        if (mGridSplit == 0) {
            block(T, entries, cursor);
        } else {
            // Both blocks get the cursor, the second one rebased to its first entry. With a split
            // at 3 and five entries, cursor 4 falls outside the first block and is row 1 of the
            // second; cursor 1 becomes -2 there and selects nothing. The second block starts two
            // row heights further down than its entries alone would need.
            block(T, mGridSplit, cursor);
            block(T + static_cast<float>(mGridSplit + 2) * RS, entries - mGridSplit, cursor - mGridSplit);
        }
        return;
    }
    // In two columns the entries run left, right, left, right: cursor 3 is row 1 in the right
    // column, and six entries make three rows.
    const long long rows = entries / 2, s = cursor / 2;
    const float Mc = (L + R) / 2, B = T + static_cast<float>(rows) * RS + 10;
    const float r0 = T + 4 + static_cast<float>(s) * RS, r1 = r0 + RS;
    const bool right = cursor % 2 != 0;
    // X0 and X1 bound the cursor's column, with a gap of 8 between the two columns; Xs is where
    // the clear part of the selected row stops.
    const float X0 = right ? Mc + 4 : L, X1 = right ? R : Mc - 4, Xs = X1 - (mGridIndent - 4);
    // Fills the other column whole, then the cursor's column above, below and to the right of the
    // selected row.
    fillRect(right ? L : Mc + 4, T, right ? Mc - 4 : R, B);
    fillRect(X0, T, X1, r0);
    fillRect(X0, r1, X1, B);
    fillRect(Xs, r0, X1, r1);
    if (rows >= 2) {
        const std::uint32_t grey = ApplyFadeToColour(0xFF808080u);
        const float Mg = (L + mGridIndent + R - 16) / 2;
        // Starts at 1 and stops before rows, so lines are drawn between rows and not along the
        // outer frame.
        for (long long k = 1; k < rows; ++k) {
            const float y = T + 4 + static_cast<float>(k) * RS;
            DrawHighlightLine(L, y, Mg - mGridIndent, y, grey, 0);
            DrawHighlightLine(Mg + mGridIndent, y, R - 16, y, grey, 0);
        }
    }
    DrawHighlightLine(X0 - 2, r0, Xs + 1, r0, white, 2);
    DrawHighlightLine(X0 - 2, r1, Xs + 1, r1, white, 2);
    DrawHighlightLine(Xs, r0 + 1, Xs, r1 - 1, white, 1);
    DrawHighlightLine(L, T, Mc - 4, T, white, 1);
    DrawHighlightLine(Mc + 4, T, R, T, white, 1);
    DrawHighlightLine(L, B, Mc - 4, B, white, 2);
    DrawHighlightLine(Mc + 4, B, R, B, white, 2);
    DrawHighlightLine(R, T, R, B, white, 2);
    // The left edge of the cursor's column is left out of this pair and drawn at the end in two
    // pieces, so that the frame opens at the selected row.
    if (right) {
        DrawHighlightLine(L, T, L, B, white, 2);
        DrawHighlightLine(Mc - 4, T, Mc - 4, B, white, 2);
    } else {
        DrawHighlightLine(Mc - 4, T, Mc - 4, B, white, 2);
        DrawHighlightLine(Mc + 4, T, Mc + 4, B, white, 2);
    }
    DrawHighlightLine(X0, T, X0, r0, white, 1);
    DrawHighlightLine(X0, r1, X0, B, white, 1);
}

void BaseScreenProcess::PrintInstructions(std::uint32_t text, float x, float y, int flags) {
    fe::SetColour(0, ApplyFadeToColour(0xFFFFFFFFu));
    fe::Print(text, x, y + mFade * mBorderHeight, flags, 0.0f);
}

void BaseScreenProcess::PrintPerPlayerInstructions(std::uint32_t text, int flags, unsigned char window,
                                                   unsigned char windows) {
    float x = 0, y = 0;
    // With one or two windows the text sits at the right, at the foot of the upper or lower half;
    // with more it sits in the window's own quarter, so window 2 of 4 gets (272, 422). A window
    // number outside the layout stays at (0, 0).
    if (windows < 3) {
        if (window == 0) x = 592, y = 215;
        if (window == 1) x = 592, y = 422;
    } else {
        static const float kX[4] = {272, 592, 272, 592}, kY[4] = {215, 215, 422, 422};
        if (window < 4) x = kX[window], y = kY[window];
    }
    PrintInstructions(text, x, y, flags);
}

void BaseScreenProcess::PrintMiniHeader(std::uint32_t text1, std::uint32_t text2, std::uint32_t text3, float x,
                                        float y, float width, unsigned flags) {
    auto look = [x, y](std::uint32_t id) -> const char16_t* {
        // 65535 stands for no text. Without a text printer all three come back null and the header
        // is drawn as a plain bar.
        return id == 65535u || !pUniCode ? nullptr : pUniCode->PrintedString(id, x, y);
    };
    PrintMiniHeader(look(text1), look(text2), look(text3), x, y, width, flags);
}

void BaseScreenProcess::PrintMiniHeader(const char16_t* text1, const char16_t* text2, const char16_t* text3, float x,
                                        float y, float width, unsigned flags) {
    const std::uint32_t bar = ApplyFadeToColour(0xFFA5C7F8u), white = ApplyFadeToColour(0xFFFFFFFFu);
    float lb = x - 1, rb = x + width + 1;
    // Without bit 2 the header gets a full outline. With it, the caller picks the edges: 8 for the
    // right, 4 for the left, 0x10 for top and bottom, so that headers can be joined side by side.
    // lb and rb reach one unit further out where an edge is drawn.
    if (!(flags & 2)) {
        DrawBox(x, y, x + width, y + 16, 2, 1.0f);
    } else {
        lb = x;
        rb = x + width;
        if (flags & 8) {
            DrawHighlightLine(x + width, y, x + width, y + 16, white, 1);
            rb = x + width + 1;
        }
        if (flags & 4) {
            DrawHighlightLine(x, y, x, y + 16, white, 1);
            lb = x - 1;
        }
        if (flags & 0x10) {
            DrawHighlightLine(lb, y, rb, y, white, 1);
            DrawHighlightLine(lb, y + 16, rb, y + 16, white, 1);
        }
    }
    // The 8 is 4 units of padding on either side, matching the + 4 at which the text is printed
    // inside its gap.
    auto width8 = [](const char16_t* t) { return (pUniCode ? pUniCode->StringWidth(t, 1.0f) : 0.0f) + 8.0f; };
    // A bar from a to b slanted by 12 at both ends (top a..b-12, bottom a+12..b).
    auto slanted = [&](float a, float b) {
        DrawFlatRect(a, y + 3, b - 12, y + 3, a + 12, y + 14, b, y + 14, bar);
    };
    // The first text decides the layout: when it is null the others are not drawn either.
    if (!text1) {
        DrawFlatRect(lb, y + 3, rb, y + 3, lb, y + 14, rb, y + 14, bar);
        return;
    }
    struct Gap {
        const char16_t* text;
        float start, end;
    } gaps[3];
    int count = 0;
    const float w1 = width8(text1);
    // Bit 1 centres the first text, but just when it stands alone; otherwise it starts 20 in from
    // the left.
    const float start1 = (flags & 1) && !text2 ? lb + width / 2 - w1 / 2 : x + 20;
    gaps[count++] = {text1, start1, start1 + w1};
    // A lone second text is right-aligned, ending 20 before the right end. With a third text both
    // go to fixed offsets, so that such headers line up as table columns whatever their wording. A
    // third text without a second is ignored.
    if (text2 && !text3) {
        const float w2 = width8(text2);
        gaps[count++] = {text2, rb - 20 - w2, rb - 20};
    } else if (text2 && text3) {
        gaps[count++] = {text2, lb + 341, lb + 341 + width8(text2)};
        gaps[count++] = {text3, lb + 466, lb + 466 + width8(text3)};
    }
    // First bar: top Lb..start-12, bottom Lb..start.
    DrawFlatRect(lb, y + 3, gaps[0].start - 12, y + 3, lb, y + 14, gaps[0].start, y + 14, bar);
    for (int i = 0; i + 1 < count; ++i) slanted(gaps[i].end, gaps[i + 1].start);
    const float lastEnd = gaps[count - 1].end;
    // With a single text reaching almost to the right end, the closing bar is left out, since its
    // slanted lower corner would pass rb.
    if (count > 1 || lastEnd + 12 <= rb)
        DrawFlatRect(lastEnd, y + 3, rb, y + 3, lastEnd + 12, y + 14, rb, y + 14, bar);
    for (int i = 0; i < count; ++i)
        if (pUniCode) pUniCode->Print(gaps[i].text, gaps[i].start + 4, y, 0, 0.0f);
}

void BaseScreenProcess::SetArrowColour() {
    const std::uint32_t c = ApplyFadeToColour(0xFFB2F3FDu);
    // The arrows fade out as they swing: full strength at Arrowtimer 0, invisible at 1, on top of
    // the screen's fade.
    fe::SetColour(0, WithAlpha(c, static_cast<std::uint32_t>(static_cast<float>(c >> 24) * (1.0f - Arrowtimer))));
}

void BaseScreenProcess::SelectionArrows(int flags, float y, float offset) {
    float swing = 12.0f * Arrowtimer;
    // An offset of exactly 0 asks for arrows that stay still, at a default offset of -10; any
    // other value lets them swing outwards by up to 12.
    if (offset == 0.0f) {
        offset = -10.0f;
        swing = 0.0f;
    }
    SetArrowColour();
    flags &= ~fe::kPrintShadow;
    fe::PrintString("\t", mGridX + mGridDivider + offset + 4 - swing, y, flags, 1.0f);
    fe::PrintString("\b", mGridX + mGridWidth - 16 - offset + swing, y, flags | fe::kPrintAlignRight, 1.0f);
    // SetArrowColour left a partly transparent colour in slot 0, so it is reset for the texts
    // printed next.
    fe::SetColour(0, ApplyFadeToColour(0xFFB2F3FDu));
}

void BaseScreenProcess::DisplayArrows(float xLeft, float xRight, float y, float xVertical, float yUp, float yDown,
                                      float scale) {
    // 1024 lies beyond the 640-wide layout and marks a pair as unwanted. The left arrow's x
    // decides for both sides, and yUp for both vertical arrows.
    if (xLeft != 1024.0f) {
        fe::PrintString("\t", xLeft, y, fe::kPrintUseMargins | fe::kPrintScaled, scale);
        fe::PrintString("\b", xRight, y, fe::kPrintScaled, scale);
    }
    if (yUp != 1024.0f) {
        fe::PrintString("\a", xVertical, yUp, fe::kPrintScaled, scale);
        fe::PrintString("\x06", xVertical, yDown, fe::kPrintScaled, scale);
    }
}

void BaseScreenProcess::NoPadsPluggedIn() {
    // Quad_Z is shared drawing state, so it is changed for this panel and put back to 0.99 at the
    // end.
    Quad_Z = 0.0f;
    DrawBox(0, 0, 640, 480, 4, 1.0f);
    fe::SetColour(0, ApplyFadeToColour(0xFFB2F3FDu));
    fe::SetMargin(52, 588, 0, 480);
    fe::Print(0xD91A41C0u, 320, 220, fe::kPrintCentre | fe::kPrintScaled, 1.25f);
    Quad_Z = 0.99f;
}

void BaseScreenProcess::TooManyMultiTaps() {
    DrawBox(0, 0, 640, 480, 4, 1.0f);
    Quad_Z = 0.0f;
    fe::SetColour(0, ApplyFadeToColour(0xFFB2F3FDu));
    fe::SetMargin(52, 588, 0, 480);
    fe::Print(0x7B2C3EE6u, 320, 220, fe::kPrintCentre | fe::kPrintScaled, 1.25f);
    Quad_Z = 0.99f;
}

void BaseScreenProcess::DrawBackground() {
    BackgroundTimer += 1.0f;
    const float t = BackgroundTimer;
    fe::Quad("clouds.shader", 0, 0, 640, 480, 0, 0, 1, 1, 0xFFFFFFFFu);
    // The second cloud layer is the same picture upside down (v from 1 with height -1), its alpha
    // swinging between 0 and 255 over 720 calls, so the sky seems to churn.
    fe::Quad("clouds.shader", 0, 0, 640, 480, 0, 1, 1, -1,
             WithAlpha(0xFFFFFF, static_cast<std::uint32_t>((Sin(t * 0.5f) * 0.5f + 0.5f) * 255.0f)));
    // The grid tile is between one and two screens in size. Four copies meet at the wandering
    // point (cx, cy), which stays within 128 of the screen centre, so they cover the whole screen:
    // with cx at its largest, 448, the left copies still begin at -192 or further out.
    const float k = Sin(t * 0.1f) * 0.5f + 1.5f;
    const float sx = k * 640.0f, sy = k * 480.0f;
    const float cx = Sin(t * 0.05f) * 128.0f + 320.0f, cy = Cos(t * 0.05f) * 128.0f + 240.0f;
    const float corners[4][2] = {{cx, cy}, {cx - sx, cy}, {cx - sx, cy - sy}, {cx, cy - sy}};
    for (const auto& c : corners) fe::Quad("grid.shader", c[0], c[1], sx, sy, 0, 0, 1, 1, 0x60FFFFFFu);
    // The group picture fades in or out over about 20 calls and is clamped at both ends. Its alpha
    // peaks at 128, leaving it half transparent.
    BackgroundAlpha += DisplayBackgroundGroup ? 0.05f : -0.05f;
    if (BackgroundAlpha > 1.0f) BackgroundAlpha = 1.0f;
    if (BackgroundAlpha < 0.0f) BackgroundAlpha = 0.0f;
    fe::Quad("vexa_group1.shader", 64, -16, 512, 512, 0, 0, 1, 1,
             WithAlpha(0x0080FF, static_cast<std::uint32_t>(BackgroundAlpha * 128.0f)));
    for (int i = 0; i < 8; ++i) {
        // The texture holds sixteen strips: the first eight are used while a city moves right, and
        // the strip eight further on while it moves left, so a city changes picture when it turns
        // round.
        const int row = city_speed[i] > 0.0f ? i : i + 8;
        fe::Quad("cities.shader", city_x[i], 60.0f + 45.0f * static_cast<float>(i), 128, 16, 0,
                 static_cast<float>(row) / 16.0f, 1, 1.0f / 16.0f, 0x80FFFFFFu);
        city_x[i] += city_speed[i];
        // Turns a strip back once it is past either limit. The next step has the same length the
        // other way, which brings it back inside, so it does not flip again at once.
        if (city_x[i] < -100.0f) city_speed[i] = -city_speed[i];
        if (city_x[i] > 640.0f) city_speed[i] = -city_speed[i];
    }
    DrawLogo();
}

namespace Vorn {
class IRenderable;
}
// Owned here and freed by DeleteLogo; null until DrawLogo creates it.
Vorn::IRenderable* LogoHandle = nullptr;
MathLib::Matrix LogoMatrix = MathLib::Matrix::_identity;

void BaseScreenProcess::DeleteLogo() {
    delete LogoHandle;
    LogoHandle = nullptr;
}

// Back to mode 0, in which DrawLogo creates no model. One appears once SetCloseUpLogo or
// SetFarLogo has been called.
void BaseScreenProcess::InitLogo() {
    DeleteLogo();
    LogoZ = 480.0f;
    Logotimer = 0.0f;
    LogoMode = 0;
    LogoX = LogoY = 0.0f;
}

void BaseScreenProcess::SetCloseUpLogo() {
    // Stores the present state as the start and the distance to the target (0, 2.5, 120, turn
    // 360), so the move can begin from wherever the logo is. From the initial depth of 480 the
    // depth change is -360.
    LogoMode = 1;
    LogosX = LogoX;
    LogosY = LogoY;
    LogosZ = LogoZ;
    Logostimer = Logotimer;
    LogodX = -LogoX;
    LogodY = 2.5f - LogoY;
    LogodZ = 120.0f - LogoZ;
    Logodtimer = 360.0f - Logotimer;
    Logocounter = 0.0f;
}

void BaseScreenProcess::SetFarLogo() {
    LogoMode = 2;
    // These are steps per call here, not whole distances as in the close-up. From a depth of 120
    // the logo recedes by 12 a call and arrives after about 60.
    LogodX = (40.0f - LogoX) / 60.0f;
    LogodY = (18.0f - LogoY) / 60.0f;
    LogodZ = (840.0f - LogoZ) / 60.0f;
}

void BaseScreenProcess::DrawLogo() {
    // Created on first need, and just at front-end stage 0. If creation fails the handle stays
    // null and the next call tries again.
    if (LogoMode != 0 && !LogoHandle && FrontEnd && FrontEnd->stage == 0 && theVorn) {
        RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
        LogoHandle = theVorn->CreateInstance(RsrcManager::ResourceHandle("WEAPONS\\FrontEnd\\VEXA-Logo.AMF", pool),
                                             LogoMatrix, nullptr);
    }
    // The motion runs without an instance too, so the title page, which waits
    // for the close-up, goes on when the logo model is missing.
    switch (LogoMode) {
    case 0:
        LogoX = LogoY = 0.0f;
        LogoZ = 480.0f;
        break;
    case 1:
        // Eases out along a quarter sine: halfway through, s is 0.707, so a move from 480 to 120
        // is already at about 225. Logocounter takes about 60 calls and is held at 1, which marks
        // the end of the move.
        if (Logocounter < 1.0f) {
            const float s = MathLib::TableSin(Logocounter * 1.5707964f);
            LogoX = LogosX + s * LogodX;
            LogoY = LogosY + s * LogodY;
            LogoZ = LogosZ + s * LogodZ;
            Logotimer = Logostimer + s * Logodtimer;
            Logocounter += 1.0f / 60.0f;
            if (Logocounter > 1.0f) Logocounter = 1.0f;
        }
        break;
    case 2:
        // Depth alone ends the move, so a logo already at 840 or beyond keeps its place. The turn
        // below carries on regardless, at 2 degrees a call or 180 calls a revolution.
        if (LogoZ < 840.0f) {
            LogoX += LogodX;
            LogoY += LogodY;
            LogoZ += LogodZ;
        }
        Logotimer += 2.0f;
        if (Logotimer > 360.0f) Logotimer -= 360.0f;
        break;
    default:
        break;
    }
    if (!LogoHandle) return;
    // A turn about the vertical axis, a uniform scale, then the move.
    const float k = LogoZ != 0.0f ? 40.0f / LogoZ : 0.0f;
    LogoMatrix = MathLib::Matrix::_identity;
    LogoMatrix.row[0].x = LogoMatrix.row[1].y = LogoMatrix.row[2].z = k;
    LogoMatrix.row[3].x = LogoX;
    LogoMatrix.row[3].y = LogoY;
    LogoMatrix.row[3].z = 40.0f;
    const float c = Cos(Logotimer), s = Sin(Logotimer);
    // The turn goes into a copy, so LogoMatrix keeps the plain scale and position. Row 1 is
    // untouched because the turn is about the vertical axis.
    MathLib::Matrix full = LogoMatrix;
    full.row[0].x = c * k;
    full.row[0].z = -s * k;
    full.row[2].x = s * k;
    full.row[2].z = c * k;
    LogoHandle->SetMatrix(full);
}
