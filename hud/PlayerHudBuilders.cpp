/*
 * Assembles the complete HUD tree for each kind of player, wraps it in a dialog bound to that
 * player, and implements two of the widgets used. Each builder takes a snapshot of the graphic
 * counters first, composes its own widgets with a shared single-player or deathmatch tree, traces
 * the difference and hands the root to the dialog. The widgets hold no game state of their own
 * beyond cached readings: Update reads the player afresh and pushes sizes, colours and intensities
 * into elements made once in the constructor, and PreRender draws those.
 */
#include "hud/PlayerHudBuilders.h"

#include <algorithm>

#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "hud/HUDGraphic.h"
#include "hud/HudSquad.h"
#include "hud/HudStatus.h"
#include "hud/HudWeapon.h"
#include "hud/HudWidgetSupport.h"
#include "hud/PlayerHud.h"

using Hud::IElement;
using Hud::IFrame;

namespace {
// Counts the graphics a builder makes for the trace line of the HUD it built.
struct HudBuildCount {
    // The counters are running totals, so the snapshot has to exist before the builder's first
    // graphic is made. With 40 made at this point and 65 at Trace, the line reports 25.
    int made = IHUDGraphic::graphicsMade;
    int unresolved = IHUDGraphic::graphicsUnresolved;
    void Trace(const char* kind, ENTITYVEXAPlayer* player) const {
        HudWidgets::Trace("%s HUD built for player %d: %d graphics, %d not found", kind,
                          player ? player->PlayerNumber : -1, IHUDGraphic::graphicsMade - made,
                          IHUDGraphic::graphicsUnresolved - unresolved);
    }
};
} // namespace

BasicDialog* CreateMainPlayerHud(ENTITYVEXAMainPlayer* player) {
    const HudBuildCount count;
    Hud::IComposite* timers = Hud::IComposite::Create();
    // A null player counts as the leader. Each of the roles 0-2 other than the player's own gets a
    // timer, so a player of type 2 gets timers for 0 and 1.
    const int own = player ? player->GetPlayerType() : AGENT_LEADER;
    for (int role = 0; role < 3; ++role)
        if (role != own) timers->Add(new HudAgentOperateTimer(player, static_cast<AGENT>(role)));
    Hud::IComposite* squad = Hud::IComposite::Create();
    squad->Add(IFrame::Create(new HudAgents(player), IFrame::POSITION_NEAR, IFrame::POSITION_FAR));
    squad->Add(IFrame::Create(new HudEnterClear(player), IFrame::POSITION_CENTRE, IFrame::POSITION_CENTRE));
    squad->Add(IFrame::Create(new HudAgentsSelect(player), IFrame::POSITION_CENTRE, IFrame::POSITION_CENTRE));
    squad->Add(IFrame::Create(new HudOrdersSelect(player), IFrame::POSITION_CENTRE, IFrame::POSITION_CENTRE));
    // Only the squad widgets are inset by the safe margins; the timers and the single-player tree
    // are added beside the marginer, not inside it.
    IElement* root = Hud::IComposite::Create(timers, Hud::IMarginer::Create(squad, Hud::IMarginer::GetSafeMargins()),
                                             CreateSinglePlayerHud(player));
    count.Trace("leader", player);
    return CreateBasicDialogFromHud(player, root);
}

BasicDialog* CreateCoopMultiMainPlayerHud(ENTITYVEXAPlayer* player) {
    const HudBuildCount count;
    // The bar stays outside any marginer because it works out its own box over the other player at
    // PreRender.
    IElement* root = Hud::IComposite::Create(CreateSinglePlayerHud(player), new ThirdPersonPlayerOperateTimer(player));
    count.Trace("co-op", player);
    return CreateBasicDialogFromHud(player, root);
}

// In a three or four player split the margins on the outer screen edges are twice those on the
// edges shared with a neighbour. Player 0, top left, gets left 48 and top 36 but right 24 and
// bottom 18; player 3, bottom right, gets the mirror image.
DMHudMargins GetDMHudMargins(int players, int k) {
    if (players >= 3 && players <= 4) {
        switch (k) {
        case 0: return {48, 24, 36, 18};
        case 1: return {24, 48, 36, 18};
        case 2: return {48, 24, 18, 36};
        case 3: return {24, 48, 18, 36};
        default: return {48, 48, 36, 36};
        }
    }
    // For other player counts only number 0 differs, with a bottom margin of 18 instead of 36.
    return k == 0 ? DMHudMargins{48, 48, 36, 18} : DMHudMargins{48, 48, 36, 36};
}

BasicDialog* CreateDeathMatchMultiMainPlayerHud(ENTITYVEXAPlayer* player) {
    const HudBuildCount count;
    const int n = HudWidgets::LocalPlayers(false);
    const int k = player ? player->PlayerNumber : 0;
    // Players 0 and 2 have the left quarters, so their ammunition goes to the left, the outer
    // edge. With fewer than three players it goes to the right for everyone.
    const bool left = n >= 3 && (k == 0 || k == 2);
    Hud::IComposite* ammo = Hud::IComposite::Create();
    ammo->Add(IFrame::Create(new DMHudAmmo(player), left ? IFrame::POSITION_NEAR : IFrame::POSITION_FAR,
                             IFrame::POSITION_FAR));
    const DMHudMargins m = GetDMHudMargins(n, k);
    IElement* margined =
        Hud::IMarginer::Create(CreatePlayerColourTinter(player, ammo), m.left, m.right, m.top, m.bottom);
    IElement* root = Hud::IComposite::Create(Hud::IComposite::Create(), margined, CreateDeathMatchHud(player));
    count.Trace("deathmatch", player);
    return CreateBasicDialogFromHud(player, root);
}

// ---------------------------------------------------------------- co-op operate bar

ThirdPersonPlayerOperateTimer::ThirdPersonPlayerOperateTimer(ENTITYVEXAPlayer* owner) : owner(owner) {
    layout = CreateOperateBarLayout(MathLib::Vec3f{240.0f / 255.0f, 140.0f / 255.0f, 20.0f / 255.0f}, inner, frame,
                                    innerSprite);
    // Taken before any Update resizes the sprite, so each frame scales from the natural width and
    // not from the previous frame's result.
    fullWidth = innerSprite->GetNaturalSize().x;
}

int ThirdPersonPlayerOperateTimer::OtherPlayerID() const {
    Game* game = Game::Instance();
    if (!game || !owner) return -1;
    // Swaps player numbers 0 and 1, so this holds for two players only.
    return game->GetPlayerID(1 - owner->PlayerNumber);
}

void ThirdPersonPlayerOperateTimer::Update(float dt) {
    ENTITYVEXAPlayer* other = dynamic_cast<ENTITYVEXAPlayer*>(HudWidgets::FindEntity(OtherPlayerID()));
    // A total of 0 or less counts as no operation.
    if (other && other != owner && (other->ControlState == 6 || other->ControlState == 7) &&
        other->GetOperableOperateTime() > 0.0f) {
        operationId = other->GetOperableID();
        elapsed = other->GetOperableTime();
        total = other->GetOperableOperateTime();
        innerSprite->SetSize(MathLib::Vec2f{HudOperateBarWidth(fullWidth, elapsed, total), innerSprite->GetSize().y});
        inner->SetIntensity(0.6f, Hud::IFading::FADE_SMOOTH);
        frame->SetIntensity(0.6f, Hud::IFading::FADE_SMOOTH);
    } else {
        // The sprite keeps its last width here, so the bar fades out showing the progress it had
        // reached.
        elapsed = 0.0f;
        operationId = -1;
        total = 0.0f;
        inner->SetIntensity(0.0f, Hud::IFading::FADE_SMOOTH);
        frame->SetIntensity(0.0f, Hud::IFading::FADE_SMOOTH);
    }
    // Runs in both cases, as the fade to zero still has to advance after the operation ends.
    layout->Update(dt);
}

void ThirdPersonPlayerOperateTimer::PreRender(const Box& box) {
    const int other = OtherPlayerID();
    Box b;
    // The id is looked up again each frame, and nothing is drawn when no box over the other player
    // can be found.
    if (other != -1 && owner && other != owner->id && HudBoxOverEntity(owner, other, box, b)) layout->PreRender(b);
}

// ---------------------------------------------------------------- deathmatch ammunition

DMHudAmmo::DMHudAmmo(ENTITYVEXAPlayer* player) : player(player) {
    tens = CreateAmmoDigit(&HUD_AMMO_DIGIT_COLOUR);
    units = CreateAmmoDigit(&HUD_AMMO_DIGIT_COLOUR);
    grenadeDigit = CreateAmmoDigit(&HUD_AMMO_DIGIT_COLOUR);
    const char* bg = "Hud\\autogen\\blend_alpha\\ammo_bg_dm.shader";
    Hud::IMarginer::Margins four{4, 4, 4, 4};
    IElement* grenades = IFrame::CreateFrontBack(
        Hud::IMarginer::Create(IFrame::Create(grenadeDigit, IFrame::POSITION_CENTRE, IFrame::POSITION_FAR), four),
        Hud::ISprite::Create(bg));
    grenadeBox = Hud::IFading::Create(grenades, 1.0f, MathLib::Vec3f{1.0f, 1.0f, 1.0f}, 1.0f);
    // The tint wraps the two digits but not their background, so the low-ammunition pulse
    // recolours the digits alone.
    magazineTint = Hud::ITint::Create(
        Hud::IComposite::Create(
            Hud::IMarginer::Create(IFrame::Create(tens, IFrame::POSITION_NEAR, IFrame::POSITION_FAR), four),
            Hud::IMarginer::Create(IFrame::Create(units, IFrame::POSITION_FAR, IFrame::POSITION_FAR), four)),
        MathLib::Vec4f{1.0f, 1.0f, 1.0f, 1.0f});
    IElement* magazine = IFrame::CreateFrontBack(magazineTint, Hud::ISprite::Create(bg));
    layout = IFrame::CreateLeftRight(grenadeBox, magazine, 4.0f);
}

MathLib::Vec2f DMHudAmmo::GetSize() {
    return Hud::FrameOf(layout)->GetSize();
}

void DMHudAmmo::Update(float dt) {
    const HudWidgets::WeaponReading w = HudWidgets::ReadWeapon(player);
    const int g = std::max(0, w.grenades);
    grenadeDigit->SetVariant(std::min(9, g));
    const int a = std::max(0, w.ammoLeft);
    // Integer division: a maximum of 30 pulses at 10 rounds or fewer, while a maximum of 2 gives 0
    // and pulses only when empty.
    const int low = w.ammoMax / 3;
    const bool reloading = player && player->ControlState == 3;
    const bool pulsing = low > 0 ? a <= low : a == 0;
    if (!pulsing || reloading) {
        // Restarting the phase makes the next pulse begin from its start.
        flashPhase = 0.0f;
        magazineTint->SetColour(MathLib::Vec4f{1.0f, 1.0f, 1.0f, 1.0f});
    } else {
        magazineTint->SetColour(HudWidgets::AmmoPulse(flashPhase, dt, a, low));
    }
    grenadeBox->SetIntensity(g == 0 ? 0.0f : 1.0f, Hud::IFading::FADE_IMMEDIATE);
    // The remainders keep both variants within 0-9: 37 gives 3 and 7, and 7 gives 0 and 7.
    tens->SetVariant((a / 10) % 10);
    units->SetVariant(a % 10);
    layout->Update(dt);
}
