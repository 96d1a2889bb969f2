/*
 * Draws per-view HUD extras: markers that track an entity, an owner icon, and a stack of timed
 * message lines with a main message. Marker and owner icons stay hidden except between PreRender
 * and PostRender, so each player's view can place them anew. Messages are written through
 * NewMessage, aged by Process and printed by Render, newest first. The main message fades in and
 * out by one step per Render call.
 */
#include "hud/GameHud.h"

#include <cmath>

#include "FrontEnd/Quads.h"
#include "collision/RayCast.h"
#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "hud/HUDGraphic.h"
#include "hud/HudWidgetSupport.h"
#include "hud/UniCode.h"
#include "world/SceneView.h"
#include "world/Util.h"
#include "world/World.h"

// ---------------------------------------------------------------- appending

char16_t* AddStringToBuffer(char16_t* buffer, unsigned int textId) {
    const char16_t* text = pUniCode ? pUniCode->PrintedString(textId) : nullptr;
    return text ? AddStringToBuffer(buffer, text) : buffer;
}

// The buffer's size is not checked; the caller must leave room and write the terminator itself.
char16_t* AddStringToBuffer(char16_t* buffer, const char16_t* text) {
    while (*text) *buffer++ = *text++;
    return buffer;
}

char16_t* AddStringToBuffer(char16_t* buffer, const char* text) {
    while (*text) *buffer++ = char16_t(std::int16_t(static_cast<signed char>(*text++)));
    return buffer;
}

// ---------------------------------------------------------------- markers

namespace {
// A null name gives a null icon, which the callers accept as "no such icon". Icons start hidden
// and are shown only by a PreRender.
IHUDGraphic* MarkerIcon(const char* name, const MathLib::Vec4f& colour) {
    if (!name) return nullptr;
    IHUDGraphic* g = IHUDGraphic::Create(name);
    g->SetColour(colour);
    g->SetPriorityOrder(0.0f);
    g->SetVisibility(false);
    return g;
}
} // namespace

GameHUDMarker::GameHUDMarker(const char* visible, const char* hidden, const char* edge, const MathLib::Vec4f& colour)
    : visibleIcon(MarkerIcon(visible, colour)), hiddenIcon(MarkerIcon(hidden, colour)),
      edgeIcon(MarkerIcon(edge, colour)), colour(colour), shownColour(colour) {}

GameHUDMarker::~GameHUDMarker() {
    delete visibleIcon;
    delete hiddenIcon;
    delete edgeIcon;
}

// The rate is in half cycles a second: 1 goes to the pulse colour and back in 2 s. Setting 0
// freezes the icons at the colour they last had, since Run then returns at once.
void GameHUDMarker::SetPulsing(float rate, MathLib::Vec4f& c) {
    pulseRate = rate;
    pulseColour = c;
}

void GameHUDMarker::Run(float dt) {
    if (pulseRate == 0.0f) return;
    pulsePhase += dt * pulseRate;
    while (pulsePhase > 2.0f) pulsePhase -= 2.0f;
    // A triangle wave: the phase runs 0 to 2, and t rises to 1 and falls back. Phase 1.5 gives t =
    // 0.5, halfway between the two colours.
    const float t = pulsePhase < 1.0f ? pulsePhase : 2.0f - pulsePhase;
    MathLib::Vec4f c = colour + (pulseColour - colour) * t;
    // Red is held at full whatever the two colours say; only the other channels pulse.
    c.x = 1.0f;
    shownColour = c;
    for (IHUDGraphic* g : {visibleIcon, hiddenIcon, edgeIcon})
        if (g) g->SetColour(c);
}

float GameHUDMarker::IconSize(float distance) {
    float k = 1.1f - 0.0005f * distance;
    // Written as a negated test so that NaN also ends at the lower limit. Distance 700 gives k =
    // 0.75 and size 48; from 1200 on the size stays 32.
    if (!(k >= 0.5f)) k = 0.5f;
    if (k > 1.0f) k = 1.0f;
    return 64.0f * k;
}

// Extends the direction to the view's border: ex is its x offset at the top or bottom, ey its y
// offset at a side. If ex reaches the half width the point lies on a side. In a 640 x 480 view,
// (4, 1) gives ex = 800 and ey = 70, so the point (640, 170) is clamped to (600, 170). Screen y
// runs down, hence cy - ey.
MathLib::Vec2f GameHUDMarker::EdgePoint(float lx, float ly, float width, float height) {
    const float cx = width * 0.5f, cy = height * 0.5f;
    const float ex = ly == 0.0f ? cy - 40.0f : lx / std::fabs(ly) * (cy - 40.0f);
    const float ey = lx == 0.0f ? cx - 40.0f : ly / std::fabs(lx) * (cx - 40.0f);
    float px, py;
    if (ex >= cx) {
        px = 2.0f * cx;
        py = cy - ey;
    } else if (ex <= -cx) {
        px = 0.0f;
        py = cy - ey;
    } else {
        px = cx + ex;
        py = ey <= 0.0f ? 2.0f * cy : 0.0f;
    }
    if (px < 40.0f) px = 40.0f;
    if (px > width - 40.0f) px = width - 40.0f;
    if (py < 40.0f) py = 40.0f;
    if (py > height - 40.0f) py = height - 40.0f;
    return MathLib::Vec2f{px, py};
}

std::uint32_t GameHUDMarker::ColourWord(const MathLib::Vec4f& c) {
    auto byte = [](float v) { return std::uint32_t(HudWidgets::ClampToInt(v * 255.0f, 0, 255)); };
    // Packed as alpha, red, green, blue from the top byte, with w as alpha: {1, 0, 0, 1} gives
    // 0xFFFF0000.
    return byte(c.w) << 24 | byte(c.x) << 16 | byte(c.y) << 8 | byte(c.z);
}

void GameHUDMarker::PreRender(ENTITYVEXAPlayer* player, Entity* entity) {
    shown = 0;
    if (!player || !entity) return;
    // The first id that is not -1 wins, the zoom camera before the others.
    const int cameraId = player->ZoomCameraID != -1 ? player->ZoomCameraID
                         : player->cameraId != -1  ? player->cameraId
                                                   : player->CameraID;
    WorldCamera* camera = dynamic_cast<WorldCamera*>(HudWidgets::FindEntity(cameraId));
    if (!camera) return;
    Game* game = Game::Instance();
    int n = game ? game->GetPlayerCount() : 1;
    if (n < 1 || n > 4) n = 1;
    MathLib::BBox3 bounds;
    entity->MyBounds(bounds);
    const MathLib::Vec3f position{entity->matrix.row[3].x, entity->matrix.row[3].y, entity->matrix.row[3].z};
    const MathLib::Vec3f target = position + bounds.centre;
    const MathLib::Vec3f head = player->GetHeadPos();
    const MathLib::Vec3f d = target - head;
    const float dist = d.Magnitude();
    const float s = IconSize(dist);
    if (Util::IsWithinFov(camera, entity, MathLib::Vec2f{72.0f, 60.0f + s}, MathLib::Vec2f{72.0f, 40.0f})) {
        MathLib::Vec2f lo, hi;
        // An entity in view whose box cannot be projected shows nothing, not even the edge icon.
        if (!Util::GetBounds(camera, entity->matrix, bounds, lo, hi)) return;
        // Centres the icon on the projected box and rests it on the top edge: a box from x 100 to
        // 180 with s = 64 puts the icon at x = 108.
        const float x = lo.x + (hi.x - lo.x) / 2.0f - s / 2.0f;
        const float y = lo.y - s;
        // At the head the ray goes to the box corner itself.
        MathLib::Vec3f to = position + bounds.max;
        // Pulls the ray's end back 100 units (1 m by the label's scale) along the line of sight,
        // so that surfaces right at the entity do not count as blocking.
        if (dist >= 1.0f) to = to - d * (100.0f / dist);
        const bool blocked = RayCast(head, to, 9, player->GetCollisionFilter(), 0x111000, nullptr) != nullptr;
        IHUDGraphic* icon = blocked ? hiddenIcon : visibleIcon;
        if (!icon) return;
        icon->SetQuad(x, y, s, s);
        icon->SetVisibility(true);
        shown = blocked ? 2 : 1;
        if (pUniCode) {
            Quad_Z = 0.0f;
            char text[32];
            // Distances are in hundredths of a metre: 1234 prints "12 m". The label uses the base
            // colour, so it does not pulse with the icon.
            std::snprintf(text, sizeof text, "%.0f m", double(dist * 0.01f));
            pUniCode->SetFont(2);
            pUniCode->SetColours(ColourWord(colour));
            pUniCode->SetMargin(-200.0f, 840.0f, -60.0f, 540.0f);
            pUniCode->Print(text, x + s / 2.0f, y - 20.0f, 0x22, 0.0f);
            pUniCode->SetFont(0);
        }
        return;
    }
    if (!edgeIcon) return;
    MathLib::Vec3f raised = target;
    raised.y = position.y + bounds.max.y + s;
    const MathLib::Vec3f dd = raised - head;
    MathLib::Matrix m = player->GetHeadMatrix();
    // The offset is already relative to the head, so the translation is dropped and the inverse
    // only turns it into the head's frame.
    m.row[3] = MathLib::Vec4f{0.0f, 0.0f, 0.0f, 1.0f};
    const MathLib::Vec4f& a = m.row[0];
    const MathLib::Vec4f& b = m.row[1];
    const MathLib::Vec4f& c = m.row[2];
    const float det = a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
    // A matrix that cannot be inverted, or one holding NaN, leaves the marker hidden.
    if (!(std::fabs(det) > 1e-12f)) return;
    m.SelfInvert();
    const MathLib::Vec3f l = m.TransformPoint(dd);
    // The view's size follows the split: full screen for one player, 640 x 240 for two, 320 x 240
    // for three or four.
    const float width = n == 1 ? 640.0f : n == 2 ? 640.0f : 320.0f;
    const float height = n == 1 ? 480.0f : 240.0f;
    const MathLib::Vec2f p = EdgePoint(l.x, l.y, width, height);
    float ux = l.x, uy = l.y;
    const float len = std::sqrt(ux * ux + uy * uy);
    if (len > 0.0f) {
        ux /= len;
        uy /= len;
    } else {
        // Straight ahead or behind there is no sideways direction, so the icon points up rather
        // than dividing by zero.
        ux = 0.0f;
        uy = 1.0f;
    }
    const float h = s / 2.0f;
    // Vertices 2 and 3 lie across the edge point, 0 and 1 a full icon length behind it, with y
    // flipped for the screen. Pointing up at (320, 40) with s = 64, they are (352, 104), (288,
    // 104), (352, 40) and (288, 40).
    edgeIcon->SetVertexPosition(0, p.x - ux * s + uy * h, p.y + uy * s + ux * h);
    edgeIcon->SetVertexPosition(1, p.x - ux * s - uy * h, p.y + uy * s - ux * h);
    edgeIcon->SetVertexPosition(2, p.x + uy * h, p.y + ux * h);
    edgeIcon->SetVertexPosition(3, p.x - uy * h, p.y - ux * h);
    edgeIcon->SetVisibility(true);
    shown = 3;
}

// Hides the icons but leaves shown as it was, so it can still be read after the view is drawn.
void GameHUDMarker::PostRender() {
    for (IHUDGraphic* g : {visibleIcon, hiddenIcon, edgeIcon})
        if (g) g->SetVisibility(false);
}

GameHUDObjectOwnerGraphic::GameHUDObjectOwnerGraphic(const char* name, MathLib::Vec4f& colour)
    : icon(MarkerIcon(name, colour)) {}

GameHUDObjectOwnerGraphic::~GameHUDObjectOwnerGraphic() {
    delete icon;
}

void GameHUDObjectOwnerGraphic::PreRender(ENTITYVEXAPlayer* player) {
    if (!icon || !player) return;
    Game* game = Game::Instance();
    const int n = game ? game->GetPlayerCount() : 1;
    const int k = player->PlayerNumber;
    static const float two[2][2] = {{216, 176}, {360, 0}};
    static const float four[4][2] = {{216, 176}, {40, 176}, {216, 0}, {40, 0}};
    // Three or four players use the second table; otherwise players 0 and 1 use the first, which
    // also serves a single player. A number outside the tables leaves the icon where it last was.
    if (n >= 3 && n <= 4 && k >= 0 && k < 4)
        icon->SetQuad(four[k][0], four[k][1], 64.0f, 64.0f);
    else if (k >= 0 && k < 2)
        icon->SetQuad(two[k][0], two[k][1], 64.0f, 64.0f);
    icon->SetVisibility(true);
}

void GameHUDObjectOwnerGraphic::PostRender() {
    if (icon) icon->SetVisibility(false);
}

// ---------------------------------------------------------------- message lines

void GameMessageBuffer::RemoveLine(int index) {
    for (int i = index; i + 1 < count; ++i) lines[i] = lines[i + 1];
    --count;
}

// A line with the same key is removed first, so a repeated message moves to the top with a fresh
// life instead of appearing twice; kNoKey lines are not matched. The returned text still holds old
// characters and has room for 127 plus the terminator. Fill it at once, because later calls move
// the lines.
char16_t* GameMessageBuffer::NewMessage(unsigned int key) {
    if (key != kNoKey)
        for (int i = 0; i < count; ++i)
            if (lines[i].key == key) {
                RemoveLine(i);
                break;
            }
    // Copies from the end downwards so no line is overwritten before it has moved; in a full
    // buffer the oldest drops out.
    for (int i = kLines - 1; i > 0; --i) lines[i] = lines[i - 1];
    if (count < kLines) ++count;
    lines[0].life = kLife;
    lines[0].key = key;
    return lines[0].text;
}

void GameMessageBuffer::Process() {
    Process(WorldFrameStep());
}

void GameMessageBuffer::Process(float dt) {
    for (int i = 0; i < count; ++i) lines[i].life -= dt;
    for (int i = 0; i < count;) {
        // After a removal the next line sits at i, so i advances only when the line is kept. A
        // life of exactly 0 survives.
        if (lines[i].life < 0.0f)
            RemoveLine(i);
        else
            ++i;
    }
}

// Prints the lines drawn when their count or the newest line changes: the
// count and the newest text (characters outside ASCII as '?').
void GameMessageBuffer::TraceDrawnLines() {
    const char16_t* newest = count > 0 ? lines[0].text : u"";
    bool same = count == tracedCount;
    for (int i = 0; same && i < kChars; ++i) {
        if (newest[i] != tracedNewest[i]) same = false;
        // Stopping at the terminator also keeps the loop inside the one-character empty literal
        // used when there are no lines.
        if (!newest[i]) break;
    }
    if (same) return;
    tracedCount = count;
    char ascii[kChars];
    int n = 0;
    for (; n < kChars - 1 && newest[n]; ++n) {
        tracedNewest[n] = newest[n];
        ascii[n] = newest[n] >= 0x20 && newest[n] < 0x7F ? static_cast<char>(newest[n]) : '?';
    }
    tracedNewest[n] = 0;
    ascii[n] = 0;
    HudWidgets::Trace("message lines %d, newest \"%s\"", count, ascii);
}

void GameMessageBuffer::Render(float x, float y, bool centred) {
    TraceDrawnLines();
    UniCode* text = pUniCode;
    Quad_Z = 0.0f;
    if (text) {
        text->SetColours(0xFFB2F3FDu);
        text->SetFont(2);
        for (int i = 0; i < count; ++i) {
            text->Print(lines[i].text, x, y + 20.0f * float(i), centred ? 2u : 0u, 0.0f);
            // Set after the first print, so only the newest line has the brighter colour.
            text->SetColours(0xFF5394C0u);
        }
    }
    // Each call halves the distance to the goal (0, 0.5, 0.75 and so on), so the speed depends on
    // the frame rate. The limits below end a full fade after ten calls, which would otherwise only
    // creep closer.
    mainIntensity = mainOn ? (mainIntensity + 1.0f) * 0.5f : mainIntensity * 0.5f;
    if (mainIntensity > 0.999f) mainIntensity = 1.0f;
    if (mainIntensity < 0.001f) mainIntensity = 0.0f;
    if (text && mainIntensity != 0.0f) {
        text->SetFont(1);
        // The alpha is ORed in, so mainColour must have a zero top byte for the fade to show.
        text->SetColours(mainColour | std::uint32_t(mainIntensity * 255.0f) << 24);
        text->Print(mainText, 320.0f, 70.0f, 2u, 0.0f);
    }
    if (text) text->SetFont(0);
}

// The intensity is kept, so a message set during a fade-out brightens from there. An id without
// text leaves an empty main message.
void GameMessageBuffer::SetMainMessageBuffer(unsigned int colour, unsigned int textId) {
    mainColour = colour;
    mainOn = true;
    // At most 127 characters and the terminator.
    char16_t scratch[1024];
    const char16_t* source = pUniCode ? pUniCode->PrintedString(textId) : nullptr;
    int n = 0;
    if (source)
        while (source[n] && n < kChars - 1) {
            scratch[n] = source[n];
            ++n;
        }
    for (int i = 0; i < n; ++i) mainText[i] = scratch[i];
    mainText[n] = 0;
}
