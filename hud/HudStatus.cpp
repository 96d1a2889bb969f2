/*
 * Builds the status widgets of a player's HUD and keeps them in step with the game. Each widget
 * assembles a tree of elements once, in its constructor or factory, and keeps pointers to the
 * parts it changes later. Update reads the player or the world and sets intensities, digits or
 * sizes; PreRender then passes a Box down the tree, sometimes with a changed colour or new edges.
 * Update has to run first, because it sets the visibility or the id that PreRender tests. The
 * health bars stack small flashing segments that each read the same health against their own
 * threshold.
 */
#include "hud/HudStatus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/player/Player.h"
#include "hud/HudWidgetSupport.h"
#include "hud/PlayerHud.h"
#include "world/Countdown.h"
#include "world/SceneView.h"
#include "world/Util.h"
#include "world/World.h"
#include "platform/host/GameWarnings.h"

using Hud::IElement;
using Hud::IFrame;
using Hud::IMulti;
using Hud::ISprite;

namespace {

ISprite* StatusSprite(const char* name) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "Hud\\autogen\\blend_alpha\\%s", name);
    return ISprite::Create(buffer);
}
// Wraps an element in a white fade set to zero at once, so that nothing shows before the owner's
// first Update asks for it.
Hud::IFading* HiddenFade(IElement* element) {
    Hud::IFading* f = Hud::IFading::Create(element, 1.0f, MathLib::Vec3f{1.0f, 1.0f, 1.0f}, 1.0f);
    f->SetIntensity(0.0f, Hud::IFading::FADE_IMMEDIATE);
    return f;
}

} // namespace

// Without a player the reading is 0, which is not above any segment's low bound, so no segment is
// drawn.
float PlayerHealthValue::Get() {
    return player ? player->MyHealth() : 0.0f;
}

// ---------------------------------------------------------------- Flasher

Flasher::Flasher(IElement* child, IFloatValue* value, float low, float high, int playerIndex)
    : child(child), value(value), lastValue(value->Get()), low(low), high(high), playerIndex(playerIndex),
      localPlayers(HudWidgets::LocalPlayers(true)) {}

// Decides whether a value already above low is worth showing. With one local player the answer is
// yes in every case; otherwise a value at or above high shows only around a change or while the
// control is held. lastValue must still hold the previous frame's reading here.
bool Flasher::ShowHealth(float v) {
    if (v < lastValue) {
        // Keeps the element up for a second after a drop, even once the value has settled at or
        // above high.
        showTimer = 1.0f;
        return true;
    }
    if (theWorld && theWorld->WORLDControlRead(playerIndex, 30, 3) > 0.1f) return true;
    if (v < high) return true;
    if (v > lastValue) return true;
    if (showTimer > 0.0f) return true;
    return localPlayers == 1;
}

// Works out visibility and flash strength for the next PreRender. A segment with low 50 and high
// 150 shows and pulses at health 120, while its neighbour with low 150 is hidden.
void Flasher::Update(float dt) {
    const float v = value->Get();
    if (v > low && ShowHealth(v)) {
        // A new flash starts only after the last one has run out, so repeated hits do not restart
        // it. Below high the timer is armed again each time, which makes the pulsing continuous.
        if (flashTimer <= 0.0f && (v < lastValue || v < high)) flashTimer = 0.999f;
        // 0.999 holds three periods of 0.333, and 3.003 stretches each to 0-1, so every pulse
        // starts bright and falls. With 0.5 left the remainder is 0.167, giving an intensity of
        // about 0.5.
        flashIntensity = flashTimer > 0.0f ? std::fmod(flashTimer, 0.333f) * 3.003f : 0.0f;
        // The timers run on the world's frame step and not on dt, which only the child receives.
        flashTimer -= WorldFrameStep();
        visible = true;
    } else {
        visible = false;
    }
    child->Update(dt);
    // Stored after ShowHealth and the flash test, since both compare the new reading with the old
    // one.
    lastValue = v;
    if (showTimer > 0.0f) showTimer -= WorldFrameStep();
}

void Flasher::PreRender(const Box& box) {
    if (!visible) return;
    static const MathLib::Vec4f FLASH_COLOUR{1.0f, 0.0f, 0.0f, 1.0f};
    Box b = box;
    // Blends from the inherited colour at intensity 0 to pure red at 1. The work is done on a copy
    // because the caller's box is const.
    b.colour = box.colour + (FLASH_COLOUR - box.colour) * flashIntensity;
    child->PreRender(b);
}

// Reads the control of player 0. The Flasher deletes both the element and the value, so neither
// may be shared with another owner.
IElement* CreateFlasher(IElement* element, IFloatValue* value, float low, float high) {
    return new Flasher(element, value, low, high, 0);
}

// ---------------------------------------------------------------- health bars

namespace {

// Lays out one segment per 100 points of maximum health, from left to right. A null player has a
// maximum of 0, so the loop does not run and an empty frame comes back.
IElement* HealthBar(ENTITYVEXAPlayer* player, bool deathmatch) {
    static const char* const backgrounds[3] = {"health_bg_left.shader", "health_bg_middle.shader",
                                               "health_bg_right.shader"};
    static const char* const fills[3] = {"health_1.shader", "health_2.shader", "health_3.shader"};
    static const MathLib::Vec2f offsets[3] = {{17.0f, 4.0f}, {1.0f, 4.0f}, {1.0f, 4.0f}};
    float max = player ? player->GetAgentHealthMax(AGENT_LEADER) : 0.0f;
    // The real maxima are 300-1,000: a larger one (or one that is not a
    // number) builds 32 segments.
    if (!(max <= 3200.0f)) {
        platform::ReportToUser(platform::LineKind::Warning,
                               "HUD: health maximum %g is out of range; the bar shows 32 segments\n", double(max));
        max = 3200.0f;
    }
    const int index = player ? player->PlayerNumber : 0;
    IElement* bar = IFrame::CreateEmpty();
    int segments = 0; // at most 32
    // Thresholds sit in the middle of each hundred: a maximum of 300 gives segments at 50, 150 and
    // 250, so health 160 lights two of them. The cap of 3200 ends the loop at 3150, the 32nd
    // segment.
    for (float x = 50.0f; x < max; x += 100.0f) {
        // Picks the left end for the first segment, the right end when no full step of 100
        // remains, and the middle piece otherwise. For 300 the choices are 0, 1, 2.
        const int i = x < 100.0f ? 0 : (max < x + 100.0f ? 2 : 1);
        // Every Flasher gets its own PlayerHealthValue because its destructor deletes it. The
        // upper bound of 150 is the same for all segments, so the remaining ones pulse together at
        // low health.
        IElement* fill = new Flasher(Hud::IOffset::Create(StatusSprite(fills[i]), offsets[i]),
                                     new PlayerHealthValue(player), x, 150.0f, index);
        IElement* background = StatusSprite(backgrounds[i]);
        // In deathmatch the background hides and flashes under the same rules as the fill, with a
        // bound of 0, so it stays while the player has health to show. Otherwise it is drawn
        // constantly.
        if (deathmatch) background = new Flasher(background, new PlayerHealthValue(player), 0.0f, 150.0f, index);
        bar = IFrame::CreateLeftRight(bar, IFrame::CreateFrontBack(fill, background), 0.0f);
        ++segments;
    }
    (void)segments;
    return bar;
}

} // namespace

IElement* CreatePlayerHealth(ENTITYVEXAPlayer* player) {
    return HealthBar(player, false);
}

IElement* CreateDMPlayerHudHealth(ENTITYVEXAPlayer* player) {
    return HealthBar(player, true);
}

// Multiplies the inherited colour by the player's, so tints and fades from further up still apply.
// Without a player the child is drawn unchanged.
void PlayerColourTinter::PreRender(const Box& box) {
    Box b = box;
    if (player) b.colour = box.colour * player->GetColourAsVec4f(player->PlayerNumber, true);
    child->PreRender(b);
}

IElement* CreatePlayerColourTinter(ENTITYVEXAPlayer* player, IElement* element) {
    return new PlayerColourTinter(player, element);
}

// ---------------------------------------------------------------- HudTimer

HudTimer::HudTimer() {
    // Each strip has 12 cells: 0-9 are the digits, and cells 10 and 11 serve as the two
    // separators, which are set once below.
    auto small = [] { return IMulti::CreateHorizontalSegmented("Hud\\autogen\\blend_alpha\\timer_numbers_small.shader", 12, 10.0f); };
    auto big = [] { return IMulti::CreateHorizontalSegmented("Hud\\autogen\\blend_alpha\\timer_numbers_big.shader", 12, 20.0f); };
    hundredths = small();
    tenths = small();
    separator11 = big();
    seconds = big();
    tenSeconds = big();
    separator10 = big();
    minutes = big();
    tenMinutes = big();
    separator11->SetVariant(11);
    separator10->SetVariant(10);
    IElement* chain = IFrame::CreateLeftRight(tenMinutes, minutes, -7.0f);
    chain = IFrame::CreateLeftRight(chain, separator10, -8.0f);
    chain = IFrame::CreateLeftRight(chain, tenSeconds, -8.0f);
    chain = IFrame::CreateLeftRight(chain, seconds, -7.0f);
    chain = IFrame::CreateLeftRight(chain, separator11, -8.0f);
    // The fractional digits come from the smaller strip, so they are framed at the far vertical
    // edge to line up with the bottom of the big ones.
    chain = IFrame::CreateLeftRight(
        chain, IFrame::Create(IFrame::CreateLeftRight(tenths, hundredths, 0.0f), IFrame::POSITION_NEAR, IFrame::POSITION_FAR),
        -7.0f);
    layout = IFrame::CreateFrontBack(Hud::IMarginer::Create(chain, 7.0f, 7.5f, 4.0f, 2.0f),
                                     StatusSprite("timer_bg.shader"));
}

MathLib::Vec2f HudTimer::GetSize() {
    return Hud::FrameOf(layout)->GetSize();
}

// Splits the time through whole milliseconds. 125.5 seconds becomes 125500 ms and reads 02:05.50.
// Digits are cut off, not rounded, and the minutes wrap at 100, so 6000 seconds reads 00:00.00.
void HudTimer::SetDigits(float secondsLeft) {
    const int ms = HudWidgets::ClampToInt(secondsLeft * 1000.0f, 0, 0x7fffffff);
    hundredths->SetVariant((ms / 10) % 10);
    tenths->SetVariant((ms / 100) % 10);
    const int s = ms / 1000;
    seconds->SetVariant(s % 10);
    // Tens of seconds run from 0 to 5; the sixth ten is carried by the minutes.
    tenSeconds->SetVariant((s / 10) % 6);
    const int m = s / 60;
    minutes->SetVariant(m % 10);
    tenMinutes->SetVariant((m / 10) % 10);
}

// Follows whichever countdown is closest to zero, so the display can jump from one timer to
// another. With no timer the digits keep their last value but PreRender skips them.
void HudTimer::Update(float dt) {
    ICountdownTimerManager* timers = theWorld ? theWorld->GetCountdownTimerManager() : nullptr;
    ICountdownTimerManager::CountdownTimer* timer = timers ? timers->GetClosestToZero() : nullptr;
    const bool was = visible;
    visible = timer != nullptr;
    if (timer) SetDigits(timer->timeLeft);
    if (visible != was) HudWidgets::Trace("timer %s", visible ? "shown" : "hidden");
    layout->Update(dt);
}

// ---------------------------------------------------------------- radio portraits

const HudRadioSpeakerRow HUD_RADIO_SPEAKERS[23] = {
    {0, "harrow"},        {3, "r_garnet"},     {4, "brasko"},     {5, "oic_durand"},  {6, "quill"},
    {7, "rus_pilot"},     {8, "valdor"},       {9, "fenwick"},    {10, "seals_pilot"}, {11, "vexa_pilot"},
    {12, "hollis"},       {13, "tremaine"},    {14, "tolvarde"},  {15, "host_m"},     {16, "host_f"},
    {17, "street_gang"},  {18, "drug_gang"},   {19, "winter_gang"}, {20, "komando_gang"}, {21, "rto1"},
    {22, "pendry"},       {23, "corbin"},      {24, "dmitrov"}};

HudRadioSpeaker::HudRadioSpeaker(const char* material, int speaker) : speaker(speaker) {
    fade = HiddenFade(ISprite::Create(material));
}

// The target intensity is set every frame and the fade moves toward it; shown only limits the
// trace to actual changes.
void HudRadioSpeaker::Update(float dt) {
    IRadioManager* radio = theWorld ? theWorld->GetRadioManager() : nullptr;
    const bool speaking = radio && radio->IsSpeaking(static_cast<IRadioManager::Speaker>(speaker));
    fade->SetIntensity(speaking ? 1.0f : 0.0f, Hud::IFading::FADE_SMOOTH);
    if (speaking != shown) {
        HudWidgets::Trace("radio portrait %d %s", speaker, speaking ? "in" : "out");
        shown = speaking;
    }
    fade->Update(dt);
}

// Stacks all portraits in one fixed frame without offsets, so they share a spot and the fades
// decide which face is seen.
IElement* CreateRadioSpeakers() {
    Hud::IComposite* all = Hud::IComposite::Create();
    for (const HudRadioSpeakerRow& row : HUD_RADIO_SPEAKERS) {
        char material[128];
        std::snprintf(material, sizeof material, "Hud\\autogen\\blend_alpha\\hudface_%s.shader", row.name);
        all->Add(new HudRadioSpeaker(material, row.speaker));
    }
    return IFrame::Create(all, MathLib::Vec2f{95.0f, 115.0f});
}

// ---------------------------------------------------------------- HudContextAction

HudContextAction::HudContextAction(ENTITYVEXAPlayer* player) : player(player) {
    static const char* const names[9] = {nullptr,
                                         "icon_cuffs.shader",
                                         "icon_operate.shader",
                                         "icon_door.shader",
                                         nullptr,
                                         "icon_operate.shader",
                                         "icon_hack.shader",
                                         "icon_peek_open.shader",
                                         "icon_grenade_open.shader"};
    Hud::IComposite* all = Hud::IComposite::Create();
    MathLib::Vec2f size{0.0f, 0.0f};
    for (int i = 0; i < 9; ++i) {
        // Slots 0 and 4 have no sprite name and must take these branches, because StatusSprite
        // would format a null pointer. The empty frame in slot 0 lets Update fade "no action" like
        // any other.
        IElement* icon = i == 0   ? static_cast<IElement*>(IFrame::CreateEmpty())
                         : i == 4 ? static_cast<IElement*>(Hud::IText::Create("PICK LOCK (no icon yet...)"))
                                  : StatusSprite(names[i]);
        const MathLib::Vec2f s = Hud::FrameOf(icon)->GetSize();
        // Collects the largest width and height, so that the shared frame fits every icon and each
        // can be centred in it.
        size.x = std::max(size.x, s.x);
        size.y = std::max(size.y, s.y);
        icons[i] = HiddenFade(icon);
        all->Add(IFrame::Create(icons[i], IFrame::POSITION_CENTRE, IFrame::POSITION_CENTRE));
    }
    cross = HiddenFade(StatusSprite("cant_operate_cross.shader"));
    layout = IFrame::CreateFrontBack(IFrame::Create(cross, IFrame::POSITION_CENTRE, IFrame::POSITION_CENTRE),
                                     IFrame::Create(all, size));
}

void HudContextAction::Update(float dt) {
    int a = player ? player->GetCurrentContextAction() : 0;
    // An action outside the nine icons counts as none, which keeps the indexing in range.
    if (a < 0 || a > 8) a = 0;
    const int c = currentAction;
    if (a != c) {
        // Set only on a change, so that the flash of the new icon is not restarted every frame.
        icons[a]->SetIntensity(0.6f, Hud::IFading::FADE_FLASH_HIGH);
        icons[c]->SetIntensity(0.0f, Hud::IFading::FADE_SMOOTH);
        HudWidgets::Trace("context action %d", a);
    }
    // Uses c, the action from the previous update. The cross needs an action, an operable in reach
    // and a player type that cannot operate it.
    const bool cantOperate = c != 0 && player && player->GetOperableID() != -1 &&
                             !player->GetOperableByAgent(player->GetPlayerType());
    cross->SetIntensity(cantOperate ? 1.0f : 0.0f, Hud::IFading::FADE_SMOOTH);
    currentAction = a;
    layout->Update(dt);
}

// ---------------------------------------------------------------- HudOperateTimer

float HudOperateBarWidth(float fullWidth, float elapsed, float total) {
    // Written as a negation so that a total that is not a number also gives 0, along with zero and
    // negative ones. Otherwise a full width of 100 with 2 of 8 seconds gives 25, and overrunning
    // stays at 100.
    if (!(total > 0.0f)) return 0.0f;
    return fullWidth * std::min(elapsed, total) / total;
}

// Copies the incoming box first so that its colour carries over, then replaces the four edges. out
// is untouched when the result is false, so callers must test it before drawing.
bool HudBoxOverEntity(ENTITYVEXAPlayer* viewer, int entityId, const IElement::Box& box, IElement::Box& out) {
    Entity* e = HudWidgets::FindEntity(entityId);
    WorldCamera* camera = HudWidgets::PlayerCamera(viewer);
    if (!e || !camera) return false;
    MathLib::BBox3 bounds;
    e->MyBounds(bounds);
    MathLib::Vec2f lo, hi;
    if (!Util::GetBounds(camera, e->matrix, bounds, lo, hi)) return false;
    out = box;
    out.left = lo.x;
    out.top = lo.y;
    out.right = hi.x;
    out.bottom = hi.y;
    return true;
}

HudOperateTimer::HudOperateTimer(ENTITYVEXAPlayer* player) : player(player) {
    innerSprite = ISprite::Create("HUD\\autogen\\blend_add\\TimerBar-Inside.shader");
    // Taken before any resizing, since Update derives each later width from this full one.
    fullWidth = innerSprite->GetNaturalSize().x;
    const MathLib::Vec3f& colour = GetAgentColour(player ? player->GetPlayerType() : 2);
    inner = Hud::IFading::Create(innerSprite, 1.0f, MathLib::Vec3f{1.0f, 1.0f, 1.0f}, 1.0f);
    outer = Hud::IFading::Create(ISprite::Create("HUD\\autogen\\blend_add\\TimerBar.shader"), 1.0f,
                                 MathLib::Vec3f{1.0f, 1.0f, 1.0f}, 1.0f);
    for (Hud::IFading* f : {inner, outer}) {
        f->SetColour(colour);
        f->SetIntensity(0.0f, Hud::IFading::FADE_IMMEDIATE);
    }
    layout = IFrame::Create(IFrame::CreateFrontBack(Hud::IMarginer::Create(inner, 2, 0, 2, 0), outer),
                            IFrame::POSITION_CENTRE, IFrame::POSITION_CENTRE);
}

void HudOperateTimer::Update(float dt) {
    const int id = player ? player->GetOperableID() : -1;
    const int state = player ? player->ControlState : 0;
    // The state can be 6 or 7 only with a player, so the calls below need no null check. In other
    // states the id becomes -1 and PreRender draws nothing.
    if (state == 6 || state == 7) {
        operableId = id;
        elapsed = player->GetOperableTime();
        total = player->GetOperableOperateTime();
    } else {
        elapsed = 0.0f;
        operableId = -1;
        total = 0.0f;
    }
    // A total of 0 or less counts as no operation: only the fade-out.
    if (total > 0.0f && total > elapsed) {
        inner->SetIntensity(0.6f, Hud::IFading::FADE_SMOOTH);
        outer->SetIntensity(0.6f, Hud::IFading::FADE_SMOOTH);
    } else {
        inner->SetIntensity(0.0f, Hud::IFading::FADE_FLASH_HIGH);
        outer->SetIntensity(0.0f, Hud::IFading::FADE_FLASH_HIGH);
    }
    // Only the width changes; the height is read back from the sprite.
    innerSprite->SetSize(MathLib::Vec2f{HudOperateBarWidth(fullWidth, elapsed, total), innerSprite->GetSize().y});
    layout->Update(dt);
}

void HudOperateTimer::PreRender(const Box& box) {
    Box b;
    if (operableId != -1 && HudBoxOverEntity(player, operableId, box, b)) layout->PreRender(b);
}
