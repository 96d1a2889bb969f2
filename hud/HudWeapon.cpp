/*
 * Builds and drives the weapon side of the HUD: ammunition boxes, crosshair, and the scope and
 * binocular views with a shared distance readout. Constructors lay out trees of sprites and keep
 * pointers to the digits, tints and bars that change. Each Update reads the player and the current
 * weapon, writes variants, colours or sizes into those parts, and then updates the tree so that
 * the new values take effect together. One widget chooses which of the normal, scope and binocular
 * views is current, while all three keep being updated.
 */
#include "hud/HudWeapon.h"

#include <cmath>

#include "game/player/Player.h"
#include "hud/HudWidgetSupport.h"
#include "hud/PlayerHud.h"
#include "world/World.h"

using Hud::IElement;
using Hud::IFrame;
using Hud::IMulti;
using Hud::ISprite;
using Hud::ITint;

// These colours are written as bytes and scaled to 0-1: the 192 here becomes about 0.75, and an
// alpha of 255 becomes 1.
const MathLib::Vec4f HUD_AMMO_DIGIT_COLOUR = MathLib::Vec4f{111.0f, 125.0f, 167.0f, 255.0f} * (1.0f / 255.0f);
const MathLib::Vec4f HUD_AMBER = MathLib::Vec4f{255.0f, 192.0f, 0.0f, 255.0f} * (1.0f / 255.0f);
const MathLib::Vec4f HUD_DARK_AMBER = MathLib::Vec4f{130.0f, 90.0f, 0.0f, 255.0f} * (1.0f / 255.0f);
const MathLib::Vec4f HUD_DEEP_AMBER = MathLib::Vec4f{75.0f, 60.0f, 0.0f, 255.0f} * (1.0f / 255.0f);

namespace {

constexpr MathLib::Vec4f kWeaponWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr MathLib::Vec4f kWeaponRed{1.0f, 0.0f, 0.0f, 1.0f};
constexpr MathLib::Vec4f kWeaponGreen{0.1f, 1.0f, 0.1f, 1.0f};

// Writes into the caller's buffer and returns that same pointer, so the result is valid only as
// long as the buffer is. A path that does not fit is cut short.
const char* WeaponMaterial(const char* name, char* buffer, size_t size) {
    std::snprintf(buffer, size, "Hud\\autogen\\blend_alpha\\%s", name);
    return buffer;
}
ISprite* WeaponSprite(const char* name) {
    char buffer[128];
    return ISprite::Create(WeaponMaterial(name, buffer, sizeof buffer));
}
ISprite* WeaponSprite(const char* name, float w, float h) {
    char buffer[128];
    return ISprite::Create(WeaponMaterial(name, buffer, sizeof buffer), MathLib::Vec2f{w, h});
}
IElement* Tinted(IElement* e, const MathLib::Vec4f& c) {
    return ITint::Create(e, c);
}
IElement* WeaponAt(IElement* e, float x, float y) {
    return Hud::IOffset::Create(e, MathLib::Vec2f{x, y});
}
IElement* Framed(IElement* e, IFrame::Position h, IFrame::Position v) {
    return IFrame::Create(e, h, v);
}

// The four quarters of a full-screen frame from one top-right quarter.
IElement* QuarteredFrame(const char* name, float w, float h, bool sized) {
    // Called four times because each quarter needs a sprite of its own. Without sized, w and h are
    // ignored and the sprite's own size is used.
    auto make = [&]() { return sized ? WeaponSprite(name, w, h) : WeaponSprite(name); };
    // The source is the top-right quarter, so the left side is flipped in X, the bottom in Y, and
    // the bottom left in both.
    IElement* top = IFrame::CreateLeftRight(ISprite::CreateFlipX(make()), make(), 0.0f);
    IElement* bottom = IFrame::CreateLeftRight(ISprite::CreateFlipX(ISprite::CreateFlipY(make())),
                                               ISprite::CreateFlipY(make()), 0.0f);
    return IFrame::CreateTopBottom(top, bottom, 0.0f);
}

} // namespace

// A null tint leaves the digit plain, for callers that wrap it in a tint they want to change
// later, as the distance readout does.
IMulti* CreateAmmoDigit(const MathLib::Vec4f* tint) {
    IElement* sprite = WeaponSprite("ammo_numbers.shader");
    if (tint) sprite = ITint::Create(sprite, *tint);
    return IMulti::CreateHorizontalSegmented(sprite, 10, 10.0f);
}

// ---------------------------------------------------------------- HudAmmo

HudAmmo::HudAmmo(ENTITYVEXAPlayer* player) : player(player) {
    const char* cartridges[2] = {"Hud\\autogen\\blend_alpha\\boolet_ass.shader",
                                 "Hud\\autogen\\blend_alpha\\boolet_pis.shader"};
    // The order matters to Update: variant 0 is the first material and variant 1 the second.
    cartridge = IMulti::Create(cartridges, 2);
    const char* grenade[1] = {"Hud\\autogen\\blend_alpha\\nade_frag.shader"};
    grenadeIcon = IMulti::Create(grenade, 1);
    tens = CreateAmmoDigit(&HUD_AMMO_DIGIT_COLOUR);
    units = CreateAmmoDigit(&HUD_AMMO_DIGIT_COLOUR);
    grenadeCount = CreateAmmoDigit(&HUD_AMMO_DIGIT_COLOUR);
    using P = IFrame;
    IElement* grenadeBox = P::CreateFrontBack(
        Hud::IComposite::Create(
            Hud::IMarginer::Create(Framed(grenadeIcon, P::POSITION_CENTRE, P::POSITION_CENTRE), 0, 0, 1, 20),
            Hud::IMarginer::Create(Framed(grenadeCount, P::POSITION_CENTRE, P::POSITION_FAR), 4, 4, 4, 4)),
        Tinted(WeaponSprite("ammo_bg.shader"), STANDARD_HUD_COLOUR));
    Hud::IComposite* ammunition = Hud::IComposite::Create(
        Hud::IMarginer::Create(Framed(cartridge, P::POSITION_CENTRE, P::POSITION_CENTRE), 0, 0, 1, 20),
        Hud::IMarginer::Create(Framed(tens, P::POSITION_NEAR, P::POSITION_FAR), 4, 4, 4, 4),
        Hud::IMarginer::Create(Framed(units, P::POSITION_FAR, P::POSITION_FAR), 4, 4, 4, 4));
    // Covers the cartridge and both digits but not the background, so the low-ammunition pulse
    // leaves the box itself in its standard colour.
    ammunitionTint = ITint::Create(ammunition, kWeaponWhite);
    IElement* ammunitionBox =
        P::CreateFrontBack(ammunitionTint, Tinted(WeaponSprite("ammo_bg.shader"), STANDARD_HUD_COLOUR));
    layout = P::CreateLeftRight(grenadeBox, ammunitionBox, 4.0f);
}

MathLib::Vec2f HudAmmo::GetSize() {
    return Hud::FrameOf(layout)->GetSize();
}

// Refreshes both boxes from one weapon reading. Counts are limited to what the digits can show,
// and the warning pulse depends on the magazine size.
void HudAmmo::Update(float dt) {
    const HudWidgets::WeaponReading w = HudWidgets::ReadWeapon(player);
    // There is a single grenade digit, so the count is held to 0-9.
    grenadeCount->SetVariant(w.grenades < 9 ? (w.grenades > 0 ? w.grenades : 0) : 9);
    const int ammo = w.ammoLeft > 0 ? w.ammoLeft : 0;
    // A 30-round magazine gives 10: the display pulses at 10 rounds and is steady at 11.
    const int third = w.ammoMax / 3;
    const bool reloading = player && player->ControlState == 3;
    // Under three rounds a magazine has no third: only an empty one pulses.
    const bool low = third > 0 ? ammo <= third : ammo == 0;
    if (!low || reloading) {
        // Resetting the phase makes the next warning start from the beginning of the pulse.
        // Reloading stops the pulse even when the magazine is low.
        pulsePhase = 0.0f;
        ammunitionTint->SetColour(kWeaponWhite);
    } else {
        ammunitionTint->SetColour(HudWidgets::AmmoPulse(pulsePhase, dt, ammo, third));
    }
    // Only the last two digits are shown, so 120 rounds would read 20.
    tens->SetVariant((ammo / 10) % 10);
    units->SetVariant(ammo % 10);
    cartridge->SetVariant(w.profile == 0 ? 1 : 0);
    layout->Update(dt);
}

// ---------------------------------------------------------------- HudCrosshair

HudCrosshair::HudCrosshair(ENTITYVEXAPlayer* player)
    : player(player), red(kWeaponRed), green(kWeaponGreen), white(kWeaponWhite) {
    static const char* const names[7] = {"cross_pistol.shader",    "cross_ass_rifle.shader", "cross_shotgun.shader",
                                         "cross_sniper.shader",    "cross_mac_gun.shader",   "aim_dont.shader",
                                         "cross_dot.shader"};
    for (int i = 0; i < 7; ++i) {
        sprites[i] = WeaponSprite(names[i]);
        // All crosshairs start at zero intensity; Update raises the chosen one.
        fades[i] = Hud::IFading::Create(sprites[i], 0.0f, MathLib::Vec3f{1.0f, 1.0f, 1.0f}, 0.25f);
    }
    Hud::IComposite* weapons = Hud::IComposite::Create(fades[0], fades[1], fades[2], fades[3]);
    Hud::IComposite* others = Hud::IComposite::Create(fades[4], fades[5], fades[6]);
    // One tint over all seven lets Update recolour whichever crosshair is showing with a single
    // call.
    tint = ITint::Create(Hud::IComposite::Create(weapons, others), white);
    layout = IFrame::Create(tint, MathLib::Vec2f{64.0f, 64.0f});
}

// Chooses a crosshair by weapon profile and a colour by target kind. Indices 0-4 belong to
// profiles, 5 replaces them for target kind 2, and 6 is the zoom dot, whose fade runs apart from
// that choice.
void HudCrosshair::Update(float dt) {
    int kind = player ? player->GetTargetType() : 0;
    const HudWidgets::WeaponReading w = HudWidgets::ReadWeapon(player);
    // A profile outside 0-4 falls back to 0, which also keeps it from selecting the two special
    // sprites.
    int selection = w.profile >= 0 && w.profile <= 4 ? w.profile : 0;
    Hud::IFading::Mode mode = Hud::IFading::FADE_SMOOTH;
    if (player && player->IsZooming() && w.scopeStep != 3 && w.equipment != 0) {
        fades[6]->SetIntensity(1.0f, Hud::IFading::FADE_SMOOTH);
    } else {
        fades[6]->SetIntensity(0.0f, Hud::IFading::FADE_SMOOTH);
        // Outside the dot case an automatic target forces kind 1, even over kind 2, so red wins
        // over green.
        if (player && player->AutoTargetID != -1) kind = 1;
    }
    int colour = 0;
    if (kind == 1) {
        tint->SetColour(red);
        colour = 1;
    } else if (kind == 2) {
        tint->SetColour(green);
        selection = 5;
        // Sprite 5 appears at once instead of fading in, and the test on current below makes it
        // vanish at once too.
        mode = Hud::IFading::FADE_IMMEDIATE;
        colour = 2;
    } else {
        tint->SetColour(white);
    }
    if (selection != current) {
        if (current == 5) mode = Hud::IFading::FADE_IMMEDIATE;
        // While current is -1 there is no earlier crosshair to fade out, and -1 must not be used
        // as an index.
        if (current != -1) fades[current]->SetIntensity(0.0f, mode);
        fades[selection]->SetIntensity(1.0f, mode);
        current = selection;
        HudWidgets::Trace("crosshair %d", current);
    }
    if (colour != colourShown) {
        static const char* const colourNames[3] = {"white", "red", "green"};
        HudWidgets::Trace("crosshair colour %s", colourNames[colour]);
        colourShown = colour;
    }
    layout->Update(dt);
}

// ---------------------------------------------------------------- HudModePicker

HudModePicker::HudModePicker(ENTITYVEXAPlayer* player, IElement* normal, IElement* scope, IElement* binoculars)
    : player(player), normal(normal), scope(scope), binoculars(binoculars) {
    all = Hud::IComposite::Create(normal, scope, binoculars);
}

void HudModePicker::Update(float dt) {
    // Updates all three views, not just the current one, so that a view already has fresh values
    // when it is switched to.
    all->Update(dt);
    IElement* was = current;
    // The cutscene test comes first and overrides the zoomed views; a null current means that no
    // view is selected.
    if (HudWidgets::WorldFlags() & WORLD_FLAG_CUTSCENE)
        current = nullptr;
    else if (player && (player->ViewFlags & 2))
        current = player->ControlState == 9 ? binoculars : scope;
    else
        current = normal;
    if (current != was)
        HudWidgets::Trace("mode %s", current == normal ? "normal"
                                     : current == scope ? "scope"
                                     : current == binoculars ? "binoculars"
                                                             : "none");
}

// ---------------------------------------------------------------- the readout

IElement* HudDistanceReadout::Build() {
    sign = ITint::Create(WeaponSprite("scope_+.shader"), HUD_DARK_AMBER);
    for (int i = 0; i < 4; ++i) {
        digits[i] = CreateAmmoDigit(nullptr);
        digitTints[i] = ITint::Create(digits[i], HUD_AMBER);
    }
    IElement* chain = Tinted(WeaponSprite("scope_M.shader"), HUD_AMBER);
    // Works from the unit sign leftward, so digits[0] ends up leftmost and holds the thousands.
    for (int i = 3; i >= 0; --i) chain = IFrame::CreateLeftRight(digitTints[i], chain, 0.0f);
    return IFrame::CreateLeftRight(sign, chain, 0.0f);
}

// Converts the distance at 100 units to the metre and dims the leading zeros. A distance of 4250
// gives 42 and reads 0042, with the first two digits dark and the last two bright.
void HudDistanceReadout::Show(float distance) {
    const float metres = distance * 0.01f;
    // Checked before the conversion to int, which is undefined for values that are not finite or
    // do not fit. Such distances, and those from 1000 metres up, read 9999 with a bright sign.
    if (!std::isfinite(metres) || metres >= 1000.0f) {
        sign->SetColour(HUD_AMBER);
        for (IMulti* d : digits) d->SetVariant(9);
        return;
    }
    // Negative distances read as 0, and fractions of a metre are dropped.
    const int m = metres > 0.0f ? int(metres) : 0;
    sign->SetColour(HUD_DARK_AMBER);
    digits[0]->SetVariant(m / 1000);
    digits[1]->SetVariant((m / 100) % 10);
    digits[2]->SetVariant((m / 10) % 10);
    digits[3]->SetVariant(m % 10);
    digitTints[0]->SetColour(m < 1000 ? HUD_DARK_AMBER : HUD_AMBER);
    digitTints[1]->SetColour(m < 100 ? HUD_DARK_AMBER : HUD_AMBER);
    digitTints[2]->SetColour(m < 10 ? HUD_DARK_AMBER : HUD_AMBER);
    // The last digit stays bright, so a distance of 0 still shows one lit zero.
    digitTints[3]->SetColour(HUD_AMBER);
}

// ---------------------------------------------------------------- HudScope

namespace {
IElement* ScopeBar(float w, float h, const MathLib::Vec4f& c, float x, float y) {
    return WeaponAt(Tinted(WeaponSprite("plain_white.shader", w, h), c), x, y);
}
const MathLib::Vec4f kScopeTopPointer = MathLib::Vec4f{91.0f, 78.0f, 30.0f, 255.0f} * (1.0f / 255.0f);
const MathLib::Vec4f kScopeBottomPointer = MathLib::Vec4f{164.0f, 172.0f, 199.0f, 255.0f} * (1.0f / 255.0f);
} // namespace

HudScope::HudScope(ENTITYVEXAPlayer* player) : player(player) {
    // Binds by reference so that the array itself is filled. Indices 0 and 1 are the inner and
    // outer bar on the left, 2 and 3 the same on the right.
    for (ISprite*& s : heartbeat) s = WeaponSprite("plain_white.shader");
    zoomFill = WeaponSprite("plain_white.shader", 98.0f, 5.0f);
    zoomCursor = Hud::IOffset::Create(Tinted(WeaponSprite("plain_white.shader", 1.0f, 5.0f), HUD_AMBER),
                                      MathLib::Vec2f{1.0f, 1.0f});
    // 1: the heartbeat monitor.
    IElement* topPointer =
        WeaponAt(IFrame::CreateCenterHorizontal(Tinted(WeaponSprite("plain_white.shader", 2, 14), kScopeTopPointer)), 0, 29);
    Hud::IComposite* ticks = Hud::IComposite::Create();
    // The right-hand offsets are 2 less than the left ones because the ticks are 2 wide and placed
    // by their left edge: 200-202 on the left mirrors 438-440 on the right about the centre at
    // 320.
    const float tickX[6] = {-120, -80, -40, 118, 78, 38};
    for (float x : tickX) ticks->Add(WeaponAt(Tinted(WeaponSprite("plain_white.shader", 2, 2), HUD_AMBER), 320 + x, 2));
    // The inner bar is shifted by 1 on the left side but not on the right, so the amber edge shows
    // at the outer ends and the two halves join at the centre.
    IElement* left = Hud::IElement::CreateFrontBack(WeaponAt(Tinted(heartbeat[0], HUD_DARK_AMBER), 1, 1),
                                                    Tinted(heartbeat[1], HUD_AMBER));
    IElement* right = Hud::IElement::CreateFrontBack(WeaponAt(Tinted(heartbeat[2], HUD_DARK_AMBER), 0, 1),
                                                     Tinted(heartbeat[3], HUD_AMBER));
    // The left pair grows leftward from the centre line: it is snapped right
    // in the left half.
    IElement* bars = IFrame::CreateLeftRight(IFrame::CreateSnapRight(left), right, 0.0f);
    IElement* heartGroup = IFrame::CreateFrontBack(
        IFrame::CreateCenterHorizontal(bars), IFrame::Create(ticks, MathLib::Vec2f{640.0f, 480.0f}));
    IElement* monitor = Hud::IElement::CreateFrontBack(topPointer, WeaponAt(heartGroup, 0, 33));
    // 2: the distance readout; 3: the bottom pointer; 4: the zoom gauge.
    IElement* distance = WeaponAt(readout.Build(), 225, 437);
    IElement* bottomPointer =
        WeaponAt(IFrame::CreateCenterHorizontal(Tinted(WeaponSprite("plain_white.shader", 2, 14), kScopeBottomPointer)), 0,
           437);
    Hud::IComposite* outline = Hud::IComposite::Create(ScopeBar(100, 1, HUD_AMBER, 0, 0), ScopeBar(1, 7, HUD_AMBER, 0, 0),
                                                       ScopeBar(1, 7, HUD_AMBER, 100, 0), ScopeBar(100, 1, HUD_AMBER, 0, 6));
    // The fill starts at (1, 1), inside the one-unit outline; the cursor is drawn in front of it.
    outline->Add(Hud::IElement::CreateFrontBack(zoomCursor, WeaponAt(Tinted(zoomFill, HUD_DARK_AMBER), 1, 1)));
    IElement* gauge = Hud::IComposite::Create(WeaponAt(outline, 338, 441),
                                              WeaponAt(Tinted(WeaponSprite("scope_-.shader"), HUD_AMBER), 322, 436),
                                              WeaponAt(Tinted(WeaponSprite("scope_+.shader"), HUD_AMBER), 438, 436));
    IElement* front = Hud::IComposite::Create(monitor, distance, bottomPointer, gauge);
    IElement* frame = QuarteredFrame("sniper_scope_1-4.shader", 0, 0, false);
    layout = Framed(IFrame::CreateFrontBack(front, frame), IFrame::POSITION_CENTRE, IFrame::POSITION_CENTRE);
}

void HudScope::Update(float dt) {
    // The pulse is 1 at each heartbeat and falls by 1.5 a second; the heart
    // level is the scope tiredness, which the scope view keeps at 0.03 or more.
    const float p = player ? player->HeartbeatShake : 0.0f;
    // 1.4285715 is 1 / 0.7. As the pulse falls, the shape goes from 1 to 0.7, jumps back to 1 and
    // then falls to 0, which gives two beats for each heartbeat.
    const float shape = p > 0.7f ? p : p * 1.4285715f;
    const float heart = player ? player->ZoomTiredness : 0.03f;
    // Tiredness scales the bar between a quarter and the whole of 120. At 0.03 a full pulse is
    // about 32.7 wide; at 1 it reaches 120, the distance of the outermost ticks.
    float w = (heart * 0.75f + 0.25f) * shape * 120.0f;
    // The negated test also turns a width that is not a number into 0.
    if (!(w > 0.0f)) w = 0.0f;
    // One unit narrower than the outer bar, which leaves its edge visible, and never below 0.
    const float inner = w > 1.0f ? w - 1.0f : 0.0f;
    heartbeat[0]->SetSize(MathLib::Vec2f{inner, 4.0f});
    heartbeat[1]->SetSize(MathLib::Vec2f{w, 6.0f});
    heartbeat[2]->SetSize(MathLib::Vec2f{inner, 4.0f});
    heartbeat[3]->SetSize(MathLib::Vec2f{w, 6.0f});
    const HudWidgets::WeaponReading wr = HudWidgets::ReadWeapon(player);
    const float fov = player ? player->CameraFOV : 0.0f;
    float r = fov - wr.minZoom;
    if (r < 0.0f) r = 0.0f;
    const float range = wr.maxZoom - wr.minZoom;
    // A narrower field of view fills more of the gauge. With limits of 10 and 50, a view of 20
    // gives (1 - 10 / 40) × 98 = 73.5. Equal limits would divide by zero, so they give 1.
    float position = range == 0.0f ? 1.0f : (1.0f - r / range) * 98.0f;
    if (std::isnan(position)) position = 1.0f;
    zoomFill->SetSize(MathLib::Vec2f{position, 5.0f});
    // The extra 1 skips the outline. At the full 98 the cursor covers 99-100, just inside the
    // right edge.
    zoomCursor->SetOffset(MathLib::Vec2f{position + 1.0f, 1.0f});
    readout.Show(player ? player->GetTargetDistance() : 0.0f);
    layout->Update(dt);
}

// ---------------------------------------------------------------- HudBinoculars

HudBinoculars::HudBinoculars(ENTITYVEXAPlayer* player)
    : player(player), localPlayers(HudWidgets::LocalPlayers(false)) {
    IElement* frame;
    if (localPlayers <= 1) {
        IElement* plate = WeaponAt(Tinted(WeaponSprite("plain_white.shader", 80, 20), HUD_DEEP_AMBER), 280, 367);
        // The readout is built only in this branch; the split-screen layouts below have the frame
        // alone.
        IElement* front = Hud::IElement::CreateFrontBack(WeaponAt(readout.Build(), 282, 370), plate);
        frame = IFrame::CreateFrontBack(front, QuarteredFrame("binac_1-4.shader", 0, 0, false));
    } else if (localPlayers == 2) {
        // Sizes are per quarter, so two players get a frame of 640 by 320, and more players one of
        // 380 by 320.
        frame = QuarteredFrame("binac_1-4.shader", 320, 160, true);
    } else {
        frame = QuarteredFrame("binac_1-4.shader", 190, 160, true);
    }
    layout = Framed(frame, IFrame::POSITION_CENTRE, IFrame::POSITION_CENTRE);
}

void HudBinoculars::Update(float dt) {
    // Show writes through pointers that only Build fills in, so it must be skipped for layouts
    // without a readout.
    if (localPlayers == 1 && readout.sign) readout.Show(player ? player->GetTargetDistance() : 0.0f);
    layout->Update(dt);
}
