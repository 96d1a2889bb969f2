// The mission panels of the in-game renderer: end screens with their
// letterbox bars, the multiplayer results table, the objectives screen and
// the compliance meter.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/GenericObjective.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "game/flow/Game.h"
#include "game/flow/GameStates/GameMenuRenderer.h"
#include "hud/UniCode.h"
#include "core/ResourceManager.h"
#include "hud/GameHud.h"

namespace {
// The three signs are drawn over a face or beside an objective: the tick for completed or
// arrested, the cross for failed or killed, and the query for a leader neither arrested nor killed
// once the mission is over.
constexpr const char* kTick = "FrontendGUI\\mission_tick.shader";
constexpr const char* kCross = "FrontendGUI\\mission_cross.shader";
constexpr const char* kQuery = "FrontendGUI\\mission_q.shader";
constexpr const char* kFace = "FrontendGUI\\objectives_face1.shader";
// Far texture coordinates, 197/256 and 239/256. TextureQuad passes them for every sign and for the
// face, so a replacement texture has to keep its picture within the same extents.
constexpr float kSignU = 0.76953125f;
constexpr float kSignV = 0.93359375f;
constexpr std::uint32_t kPanelNoText = 65535u;
// Entry 0 stands in for an empty primary list and entry 1 for an empty secondary one. The
// measuring and drawing passes must use the same entry or the box height goes wrong.
const std::uint32_t NoObjectiveText[2] = {0x85ece7aau, 0x8288ec96u};

// Looks the sine up in a table of 8192 steps per turn, so a quarter turn lands near entry 2048.
// The mask wraps whole turns and negative angles back into the table: index -1 becomes 8191.
float PanelSine(float angle) {
    const int index = static_cast<int>(angle * 8192.0f / (2.0f * 3.14159265f)) & 0x1fff;
    return MathLib::Sine_Table[index];
}

// Replaces whatever alpha rgb carried. The clamp keeps an out of range alpha inside its byte: 300
// becomes 255 rather than spilling out of the shift.
std::uint32_t RGBWithAlpha(std::uint32_t rgb, int alpha) {
    return (rgb & 0x00ffffffu) | (static_cast<std::uint32_t>(std::clamp(alpha, 0, 255)) << 24);
}

// One screen triangle of the meter: texture coordinates from the box's top
// left corner (L, T) in 64-unit steps, the right half mirrored.
void MeterTriangle(const char* shader, const float (*v)[2], float L, float T, bool mirrored, std::uint32_t colour) {
    // Both early returns, here and on a missing material, come before BeginTriangleList, so a list
    // that was begun is also ended.
    Vorn::ITriangleRenderer* tr = theVorn ? theVorn->GetTriangleRenderer() : nullptr;
    if (!tr) return;
    RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
    const int material = tr->FindMaterial(RsrcManager::ResourceHandle(shader, pool));
    if (material < 0) return;
    tr->BeginTriangleList(static_cast<unsigned int>(material), true);
    for (int k = 0; k < 3; ++k) {
        float u = (v[k][0] - L) / 64.0f;
        const float w = (v[k][1] - T) / 64.0f;
        // The meter box is 114 wide and 114 / 64 is 1.78125, so this reflects u about the middle:
        // the right edge gets 0, as the left edge does, and the centre at 57 / 64 = 0.890625 keeps
        // its value.
        if (mirrored) u = 1.78125f - u;
        tr->RegisterVertex(Vorn::TriangleVertex{MathLib::Vec3f{v[k][0], v[k][1], Quad_Z}, u, w, Vorn::Colour::FromWord(colour)});
    }
    tr->End();
}

void TextureQuad(const char* shader, float x, float y, float w, float h, std::uint32_t colour) {
    fe::Quad(shader, x, y, w, h, 0.0f, 0.0f, kSignU, kSignV, colour);
}
} // namespace

// With a threshold of 3, kinds 1, 3 and 4 give 2 and any other kind gives 3. A threshold of 0
// would come out as -1 for the harm kinds; ObjectiveLine returns before calling this in that case.
int GameMenuRenderer::GetNPCThreshold(int threshold, int kind) {
    return kind == 1 || kind == 3 || kind == 4 ? threshold - 1 : threshold;
}

// ---------------------------------------------------------------- end screens

void GameMenuRenderer::AddEndScreen(GMEndScreen* e, float dt) {
    // The sign of dt chooses the direction: above 0 plays the screen in, otherwise it plays out.
    // The position is kept in e->shown, which the end screen states read to learn when the screen
    // is fully in or gone.
    if (!e) return;
    // 1.
    mCurrentScreen = this;
    Quad_Z = 0.0f;
    // Two units a second, so coming in takes 1.5 seconds for the three stages: 0 to 1 closes the
    // bars, 1 to 2 brings the title and 2 to 3 the message.
    e->shown = std::clamp(e->shown + 2.0f * dt, 0.0f, 3.0f);
    float t = e->shown;
    // The level is 1 for hidden and 0 for fully in. Each change of mFade below is followed by
    // Misc() before anything is printed, and that pairing has to be kept.
    mFade = std::max(1.0f - t, 0.0f);
    Misc();
    // Shared by both directions. It puts font 0 back afterwards because the message is printed
    // without choosing a font.
    auto title = [&] {
        fe::SetFont(1);
        fe::Print(e->title, 320.0f, 80.0f, 0x1a, 1.25f);
        fe::SetFont(0);
    };
    if (dt > 0.0f) {
        // 2. Coming in: the tint, the bars closing, then the title, then the message.
        if (e->tint) {
            // The tint's alpha eases in along a quarter sine and stops at 128: halfway through the
            // stage, at t = 0.5, it is about 90. Capping t at 1 keeps the sine from falling again
            // in the later stages.
            backgroundColour = RGBWithAlpha(e->tint, static_cast<int>(128.0f * PanelSine(std::min(t, 1.0f) * 3.14159265f / 2.0f)));
            FullScreenRect(backgroundColour);
        }
        // Each bar grows from nothing to 130 units during the first stage and stays there, since
        // mFade is 0 from t = 1 on.
        const float h = (1.0f - mFade) * 130.0f;
        DrawFlatRect(0, 0, 640, 0, 0, h, 640, h, 0xff000000u);
        DrawFlatRect(0, 480.0f - h, 640, 480.0f - h, 0, 480, 640, 480, 0xff000000u);
        // The title has its own fade over the second stage: at t = 1.5 its level is 0.5. The
        // message does the same one stage later.
        if (t > 1.0f) {
            mFade = std::max(2.0f - t, 0.0f);
            Misc();
            title();
        }
        if (t > 2.0f) {
            mFade = std::max(3.0f - t, 0.0f);
            Misc();
            fe::Print(e->message, 320.0f, 380.0f, 0x12, 0.0f);
        }
        return;
    }
    // 3. Going out.
    if (t > 2.0f) {
        if (e->tint) {
            backgroundColour = RGBWithAlpha(e->tint, 128);
            FullScreenRect(backgroundColour);
        }
        // From t = 3 down to 2 the bars grow from 130 to 240 units each, which is half of the 480
        // high screen, so they meet in the middle just as the text has faded out.
        const float h = (3.0f - t) * 110.0f + 130.0f;
        DrawFlatRect(0, 0, 640, 0, 0, h, 640, h, 0xff000000u);
        DrawFlatRect(0, 480.0f - h, 640, 480.0f - h, 0, 480, 640, 480, 0xff000000u);
        mFade = 3.0f - t;
        Misc();
        title();
        fe::Print(e->message, 320.0f, 380.0f, 0x12, 0.0f);
        return;
    }
    // Once the bars have met, a full screen black takes over. k runs from 0 at t = 2 to 1 at t =
    // 1, taking the alpha from 255 down to 192.
    float k = 2.0f - t;
    if (k > 1.0f) {
        // Jumping to 0 ends the way out early, after about one second from fully in.
        // State_EndScreen::Leaving waits for this 0 before it changes state.
        e->shown = 0.0f;
        k = 1.0f;
    }
    FullScreenRect(RGBWithAlpha(0, static_cast<int>(255.0f - 63.0f * k)));
}

// ---------------------------------------------------------------- results

void GameMenuRenderer::AddResultsScreen(GMResultScreen* r, float dt) {
    // The frame, the instructions and the title are drawn first and need no columns. The table
    // takes two passes over the columns, because the sum of the widths must be known before the
    // first column can be placed.
    if (!r) return;
    // 1.
    mCurrentScreen = this;
    FadeStep(dt);
    Quad_Z = 0.0f;
    Misc();
    Veil();
    DrawBlackBorder();
    PrintInstructions(0x56faf800u, 592.0f, 422.0f, 1);
    if (r->leftInstruction) PrintInstructions(r->leftInstructionText, 48.0f, 422.0f, 0);
    mTitleText = 0x57518917u;
    PrintTitle();
    // With no columns or no headings the screen keeps its title and frame, and r->centres is left
    // untouched.
    if (r->columns <= 0 || !r->headings) return;
    // 2.
    const std::uint32_t white = ApplyFadeToColour(0xffffffffu);
    const std::uint32_t box = ApplyFadeToColour(0x80000000u);
    // 3. The table's width and its box.
    float W = 0.0f;
    for (int i = 0; i < r->columns; ++i) {
        // A missing widths array or a width of 0 means the column is sized from its heading, with
        // 10 units to spare.
        const float given = r->widths ? r->widths[i] : 0.0f;
        W += given != 0.0f ? given : fe::StringWidth(r->headings[i], 1.0f) + 10.0f;
    }
    // Centres the table on the 640 wide screen: a width of 400 starts at x = 120.
    float x = (640.0f - W) / 2.0f;
    const float top = r->top, bottom = r->top + r->height;
    DrawFlatRect(x, top, x + W, top, x, bottom, x + W, bottom, box);
    // 4. The columns.
    fe::SetColour(0, ApplyFadeToColour(0xffb2f3fdu));
    for (int i = 0; i < r->columns; ++i) {
        float w = fe::StringWidth(r->headings[i], 1.0f) + 10.0f;
        const float given = r->widths ? r->widths[i] : 0.0f;
        if (given > w) w = given;
        const float centre = x + w / 2.0f;
        // Hands the column's middle back when the caller supplied an array, so that row values can
        // be lined up under the headings.
        if (r->centres) r->centres[i] = centre;
        DrawHighlightLine(x - 2.0f, top, x + w + 1.0f, top, white, 1);
        DrawHighlightLine(x - 2.0f, bottom, x + w + 1.0f, bottom, white, 2);
        DrawHighlightLine(x + w, top + 1.0f, x + w, bottom - 1.0f, white, 2);
        // Each column draws only its right edge, which doubles as the left edge of the next one.
        // The first column has no neighbour to its left and draws its own.
        if (i == 0) DrawHighlightLine(x, top + 1.0f, x, bottom - 1.0f, white, 2);
        fe::Print(r->headings[i], centre, top + 4.0f, 0x12, 1.0f);
        DrawHighlightLine(x - 2.0f, top + 24.0f, x + w + 1.0f, top + 24.0f, white, 1);
        x += w;
    }
}

// ---------------------------------------------------------------- objectives

void GameMenuRenderer::ObjectiveLine(GenericObjective* o, float x, float y, float& extra) {
    // extra returns what the print call reports, and the callers add it to the 20 unit row height.
    // It is cleared first so that a missing objective or text system adds nothing.
    extra = 0.0f;
    if (!o || !pUniCode) return;
    const unsigned int id = ObjectiveTextId(o->TextIndex);
    const int threshold = o->GetNPCThreshold();
    // A threshold of 0 marks an objective without a count, so its text is printed alone.
    if (threshold == 0) {
        extra = static_cast<float>(pUniCode->Print(id, x, y, 0x24, 0.0f));
        return;
    }
    // The text followed by the NPC count.
    char16_t line[512] = {};
    char16_t* end = AddStringToBuffer(line, id);
    // A harm objective with a threshold of 3 and one casualty so far reads "  (1 / 2)".
    char count[48];
    // The count kind is the objective's NPC counter (1 dead, 2 restrained,
    // 3 wounded, 4 the group's stored counter): the kinds that count harm
    // show the number still allowed, one below the threshold that settles
    // the objective; restraints show the threshold itself.
    std::snprintf(count, sizeof count, "  (%d / %d)", o->GetNPCCurrent(), GetNPCThreshold(threshold, o->NPCCounter));
    // Stopping at line + 511 leaves the last element for the terminator; a count that does not fit
    // is cut short.
    for (const char* c = count; *c && end < line + 511; ++c) *end++ = static_cast<char16_t>(*c);
    *end = 0;
    extra = static_cast<float>(pUniCode->Print(line, x, y, 0x24, 0.0f));
}

// Works in two passes over the same lists. The first prints with invisible colours only to learn
// the height, the second draws the centred box and the visible rows. Any change to the row spacing
// in one pass must be made in the other too.
void GameMenuRenderer::AddObjectivesScreen(GMObjectivesScreen* o, float dt) {
    if (!o) return;
    // 1. The fades: the veil first, then the text (during the mission).
    mCurrentScreen = this;
    // During the mission menuFade runs from 0 to 2 at four units a second, half a second each way.
    // The first half darkens the veil, so 0.5 gives alpha 96, and the second half brings the text:
    // 1.5 gives a text level of 0.5. After the mission the ordinary FadeStep is used instead.
    if (!o->missionOver) {
        menuFade = std::clamp(menuFade + 4.0f * dt, 0.0f, 2.0f);
        mFade = std::min(2.0f - menuFade, 1.0f);
        backgroundColour = menuFade > 1.0f ? 0xc0000000u : static_cast<unsigned>(static_cast<int>(menuFade * 192.0f)) << 24;
    } else {
        FadeStep(dt);
    }
    Quad_Z = 0.0f;
    Misc();
    Veil();
    if (o->missionOver) {
        DrawBlackBorder();
        PrintInstructions(0x56faf800u, 592.0f, 422.0f, 1);
    }
    // 2.
    const std::uint32_t grey = ApplyFadeToColour(0xff808080u), white = ApplyFadeToColour(0xffffffffu);
    const std::uint32_t box = ApplyFadeToColour(0x80000000u), text = ApplyFadeToColour(0xffb2f3fdu),
                        second = ApplyFadeToColour(0xff5394c0u);
    fe::SetMargin(141, 529, 0, 480);
    // Counts entries up to the first null or the given limit, so a list of two objectives and a
    // null counts 2, and a missing list counts 0.
    auto listed = [](GenericObjective* const* list, int most) {
        int n = 0;
        while (list && n < most && list[n]) ++n;
        return n;
    };
    const int primaries = listed(o->primary, 6), secondaries = listed(o->secondary, 4);
    // 3. The measuring pass, in invisible colours.
    fe::SetColours(0, 0, 0, 0);
    // Starts at 20 to allow for the primary header. The additions between the two lists stand for
    // the gap and the secondary header.
    float y = 20.0f, extra = 0.0f;
    auto measure = [&](GenericObjective* const* list, int n, std::uint32_t empty) {
        if (n == 0) {
            y += 4.0f;
            y += 20.0f + static_cast<float>(fe::Print(empty, 141.0f, y, 0x24, 0.0f));
            return;
        }
        for (int i = 0; i < n; ++i) {
            y += 4.0f;
            ObjectiveLine(list[i], 141.0f, y, extra);
            y += 20.0f + extra;
        }
    };
    measure(o->primary, primaries, NoObjectiveText[0]);
    y += 4.0f;
    y += 20.0f;
    measure(o->secondary, secondaries, NoObjectiveText[1]);
    // With one primary and one secondary objective, neither adding extra height, y ends at 92 and
    // H is 96. The box top is then (480 - 96 - 80) / 2 = 152, the 80 being kept free for the faces
    // below.
    const float H = y + 4.0f;
    // 4. The box.
    const float top = ((480.0f - H) - 80.0f) / 2.0f;
    DrawFlatRect(95, top, 545, top, 95, top + H, 545, top + H, box);
    DrawHighlightLine(95, top + H, 545, top + H, white, 2);
    DrawHighlightLine(95, top, 95, top + H, white, 2);
    DrawHighlightLine(545, top, 545, top + H, white, 2);
    // The text colours are set before the header, not after it: the
    // measuring pass left them at 0, which would print the primaries'
    // header invisible.
    fe::SetColours(text, second, box, 0);
    PrintMiniHeader(0xc411e97au, kPanelNoText, kPanelNoText, 95.0f, top, 450.0f, 0);
    // 6-7. The two lists.
    y = top + 20.0f;
    auto drawList = [&](GenericObjective* const* list, int n, std::uint32_t empty) {
        // Remembered because the vertical lines can only be drawn once the rows have moved y to
        // the bottom of the list.
        const float listTop = y;
        auto separator = [&] { DrawHighlightLine(107, y, 533, y, grey, 0); };
        if (n == 0) {
            separator();
            y += 4.0f;
            y += 20.0f + static_cast<float>(fe::Print(empty, 141.0f, y, 0x24, 0.0f));
        }
        for (int i = 0; i < n; ++i) {
            separator();
            y += 4.0f;
            const int status = list[i]->Status;
            // The sign sits in the middle of the 30 unit column between the lines at 107 and 137.
            // An objective with another status leaves the column empty.
            if (status == GenericObjective::STATUS_COMPLETED || status == GenericObjective::STATUS_FAILED)
                TextureQuad(status == GenericObjective::STATUS_COMPLETED ? kTick : kCross, 107.0f + (30.0f - 16.5f) / 2.0f,
                            y, 16.5f, 20.0f, white);
            ObjectiveLine(list[i], 141.0f, y, extra);
            y += 20.0f + extra;
        }
        separator();
        DrawHighlightLine(137, listTop, 137, y, grey, 0);
        // Keeps the bottom of the list before the gap is added, so that the right line stops at
        // the last separator.
        const float previous = y;
        y += 4.0f;
        DrawHighlightLine(533, listTop, 533, previous, grey, 0);
    };
    drawList(o->primary, primaries, NoObjectiveText[0]);
    PrintMiniHeader(0x870d4528u, kPanelNoText, kPanelNoText, 95.0f, y, 450.0f, 0);
    y += 20.0f;
    drawList(o->secondary, secondaries, NoObjectiveText[1]);
    // 8. The gang leaders' faces.
    y += 7.0f;
    const GameStateData* data = o->data;
    // Without game data all three counts are 0 and no face is drawn.
    const int leaders = data ? data->gangLeaderCount : 0;
    const int arrested = data ? data->gangLeadersArrested : 0;
    const int killed = data ? data->gangLeadersKilled : 0;
    float x = 96.0f;
    // Three fixed places 76 units apart. x moves on in the loop header, so skipping a place does
    // not shift the others.
    for (int i = 0; i < 3; ++i, x += 76.0f) {
        if (i >= leaders) continue;
        TextureQuad(kFace, x, y, 66.0f, 80.0f, white);
        // The signs follow the totals, not particular leaders: with three leaders, one arrested
        // and one killed, the places show a tick, a cross and, after the mission, a query.
        if (i < arrested)
            TextureQuad(kTick, x, y, 66.0f, 80.0f, white);
        else if (i < arrested + killed)
            TextureQuad(kCross, x, y, 66.0f, 80.0f, white);
        else if (o->missionOver)
            TextureQuad(kQuery, x, y, 66.0f, 80.0f, white);
        DrawBox(x - 1.0f, y - 1.0f, x + 67.0f, y + 81.0f, 2, 1.0f);
    }
    // 9. The timer, in the timed mode.
    if (pGameInfo && pGameInfo->MissionMode == 1) {
        DrawBox(323.0f, y - 1.0f, 544.0f, y + 81.0f, 2, 1.0f);
        int minutes, tens, units, tenths;
        // Shows 0 unless both the data and its game exist.
        const float countdown = data && data->game ? data->countdown : 0.0f;
        BreakUpTime(countdown, minutes, tens, units, tenths);
        fe::SetFont(1);
        fe::SetColour(0, second);
        fe::Print(0x47c06c05u, 433.5f, y + 7.0f, 10, 1.0f);
        char clock[48];
        std::snprintf(clock, sizeof clock, "%d : %d%d : %d", minutes, tens, units, tenths);
        fe::SetColour(0, white);
        fe::PrintString(clock, 433.5f, y + 37.0f, 10, 1.25f);
        fe::SetFont(0);
    }
}

// ---------------------------------------------------------------- compliance meter

void GameMenuRenderer::ComplianceFill(float value, float maximum, int& whole, float& partial) {
    // Splits the value into full quarters and the filled share of the next one. For 60 out of 100
    // a quarter is 25, so whole is 2 and partial is 10 / 25 = 0.4.
    whole = 0;
    partial = 0.0f;
    // Without a positive maximum the meter stays empty.
    if (!(maximum > 0.0f)) return;
    const float q = maximum / 4.0f;
    float v = value;
    // The limit of 4 keeps a value above the maximum at a full meter instead of running past the
    // fourth triangle.
    while (q <= v && whole < 4) {
        v -= q;
        ++whole;
    }
    // A full meter has no next quarter, so partial is 0. The max turns a negative value into an
    // empty meter.
    partial = whole < 4 ? std::max(v, 0.0f) / q : 0.0f;
}

void GameMenuRenderer::AddComplianceBar(unsigned int colour, float value, float maximum, float cx, float ty) {
    Quad_Z = 0.0f;
    // The box is 114 wide and 57 high with M, T as the middle of its top edge. Those proportions
    // give each triangle 45 degrees at that point, which the partial fill relies on.
    const float L = cx - 57.0f, M = cx, R = cx + 57.0f, T = ty, B = ty + 57.0f;
    // A fan around M, T running from the top left, along the bottom, to the top right. In each
    // triangle the first two vertices are the outer edge in fill order and the third is the shared
    // centre; the partial fill depends on that order.
    const float tri[4][3][2] = {
        {{L, T}, {L, B}, {M, T}},
        {{L, B}, {M, B}, {M, T}},
        {{M, B}, {R, B}, {M, T}},
        {{R, B}, {R, T}, {M, T}},
    };
    auto draw = [&](const char* shader, int n, const float (*v)[2], std::uint32_t c) {
        MeterTriangle(shader, v, L, T, n >= 2, c);
    };
    // 3. The outline.
    const std::uint32_t outline = (colour & 0xff000000u) | 0x00ffffffu;
    for (int n = 0; n < 4; ++n) draw("restrail_lines.shader", n, tri[n], outline);
    // 4. The fill.
    int whole;
    float f;
    ComplianceFill(value, maximum, whole, f);
    for (int n = 0; n < whole; ++n) draw("restrail_bar.shader", n, tri[n], colour);
    if (whole < 4 && maximum > 0.0f) {
        // Turns the filled share into an angle so the edge sweeps evenly like a dial, then finds
        // where that angle cuts the outer edge. At f = 0.5 triangles 0 and 2 give tan(22.5
        // degrees), about 0.41, and triangles 1 and 3, whose edge is approached from the far
        // corner, give about 0.59.
        const float t = whole == 0 || whole == 2 ? std::tan(f * 0.785398163f)
                                                 : 1.0f + std::tan(2.35619449f + f * 0.785398163f);
        float v[3][2];
        for (int k = 0; k < 3; ++k) {
            v[k][0] = tri[whole][k][0];
            v[k][1] = tri[whole][k][1];
        }
        // Only the second vertex moves. At a share of 0 it lies on the first one and the triangle
        // has no area; as the share nears 1 it reaches the full triangle.
        v[1][0] = tri[whole][0][0] + (tri[whole][1][0] - tri[whole][0][0]) * t;
        v[1][1] = tri[whole][0][1] + (tri[whole][1][1] - tri[whole][0][1]) * t;
        draw("restrail_bar.shader", whole, v, colour);
    }
}
