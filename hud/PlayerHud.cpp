/*
 * Runs one player's HUD and builds its widget trees. Run attaches the dialog to the player's world
 * view and updates the tree; PreRender picks the box to draw in, or skips drawing; PostRender
 * closes the pass. The two builders each make a normal, a scope and a binocular view and give them
 * to a HudModePicker, which becomes the root. They share the centre layer and differ in the panels
 * laid over it.
 */
#include "hud/PlayerHud.h"

#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "hud/HudStatus.h"
#include "hud/HudWeapon.h"
#include "hud/HudWidgetSupport.h"
#include "hud/HudWorld.h"
#include "world/SceneView.h"
#include "world/World.h"

// The factor of 1.5 applies to all four parts: about (0.77, 0.85, 0.98), with an alpha of 1.5.
const MathLib::Vec4f STANDARD_HUD_COLOUR = MathLib::Vec4f{131.0f, 145.0f, 167.0f, 255.0f} * (1.0f / 255.0f) * 1.5f;

MathLib::Vec3f& GetAgentColour(int type) {
    static MathLib::Vec3f colours[3];
    static bool filled = false;
    if (!filled) {
        colours[0] = MathLib::Vec3f{60.0f / 255.0f, 150.0f / 255.0f, 255.0f / 255.0f};
        colours[1] = MathLib::Vec3f{60.0f / 255.0f, 255.0f / 255.0f, 100.0f / 255.0f};
        colours[2] = MathLib::Vec3f{240.0f / 255.0f, 140.0f / 255.0f, 20.0f / 255.0f};
        // The table is filled once, so a change made through the returned reference lasts and is
        // seen by later callers.
        filled = true;
    }
    // A type outside 0 to 2 gets the third colour, which keeps the index in range.
    return colours[type >= 0 && type <= 2 ? type : 2];
}

PlayerHud::~PlayerHud() {
    // The dialog owns the whole tree, so a root must not be shared between dialogs.
    delete root;
}

void PlayerHud::Run(float dt, const Input*) {
    // Repeated on each run, so a view that is created or replaced later still gets its HUD.
    if (player)
        if (WorldSceneView* view = player->GetMyWorldSceneView()) view->hud = this;
    if (root) root->Update(dt);
}

void PlayerHud::PreRender(CameraModel* camera) {
    // Stops the drawing alone: Run has no such test and goes on updating the widgets whenever it
    // is called.
    if (HudWidgets::WorldFlags() & (WORLD_FLAG_PAUSED | WORLD_FLAG_CUTSCENE)) return;
    // Without a running game the HUD is drawn; without a player the question is asked for player
    // 0.
    if (Game* game = Game::Instance())
        if (!game->ShouldHUDRender(player ? player->PlayerNumber : 0)) return;
    if (!root || !camera) return;
    Hud::IElement::Box box;
    if (Vorn::IViewport* viewport = camera->GetViewport()) {
        box = Hud::IElement::Box::FromViewport(*viewport);
    } else {
        // With no viewport, the right and bottom edges fall back to a 640 by 480 screen.
        box.right = 640.0f;
        box.bottom = 480.0f;
    }
    root->PreRender(box);
}

void PlayerHud::PostRender() {
    // Has none of PreRender's tests, so widgets must cope with a PostRender that had no PreRender
    // before it.
    if (root) root->PostRender();
}

BasicDialog* CreateBasicDialogFromHud(ENTITYVEXAPlayer* player, Hud::IElement* root) {
    return new PlayerHud(player, root);
}

namespace {

Hud::IElement* SafeMargined(Hud::IElement* element) {
    return Hud::IMarginer::Create(element, Hud::IMarginer::GetSafeMargins());
}

Hud::IComposite* CentreLayer(ENTITYVEXAPlayer* player) {
    Hud::IComposite* centre = Hud::IComposite::Create();
    centre->Add(Hud::IFrame::Create(new HudCrosshair(player), Hud::IFrame::POSITION_CENTRE, Hud::IFrame::POSITION_CENTRE));
    centre->Add(new HudBrackets(player));
    centre->Add(new HudGameDummy(player));
    // Its constructor registers it as the player's damage listener, so a second centre layer for
    // the same player would take the hits from the first.
    centre->Add(new HudDamage(player));
    centre->Add(new HudOperateTimer(player));
    return centre;
}

} // namespace

Hud::IElement* CreateSinglePlayerHud(ENTITYVEXAPlayer* player) {
    using P = Hud::IFrame;
    // Normal mode.
    Hud::IComposite* status = Hud::IComposite::Create();
    // One tint covers both the health and the timer below it. The health panels of the other two
    // views are added without it.
    Hud::IElement* healthTimer = Hud::ITint::Create(
        P::CreateTopBottom(CreatePlayerHealth(player), new HudTimer(), 0.0f), STANDARD_HUD_COLOUR);
    status->Add(P::Create(healthTimer, P::POSITION_NEAR, P::POSITION_NEAR));
    status->Add(P::Create(new HudAmmo(player), P::POSITION_FAR, P::POSITION_FAR));
    status->Add(P::Create(new HudContextAction(player), P::POSITION_CENTRE, P::POSITION_FAR));
    status->Add(P::Create(CreateRadioSpeakers(), P::POSITION_NEAR, P::POSITION_CENTRE));
    // Safe margins pull in the status panels alone; the centre layer keeps the full box, which the
    // damage overlays fill.
    Hud::IElement* normal = Hud::IComposite::Create(SafeMargined(status), CentreLayer(player));
    // Scope mode.
    Hud::IComposite* scopeFront = Hud::IComposite::Create();
    // Each view gets widgets of its own, because parents delete their children and a shared one
    // would be deleted twice.
    scopeFront->Add(P::Create(CreatePlayerHealth(player), P::POSITION_NEAR, P::POSITION_NEAR));
    scopeFront->Add(P::Create(new HudAmmo(player), P::POSITION_FAR, P::POSITION_FAR));
    // The panels go in front, so the scope overlay does not cover them.
    Hud::IElement* scope = Hud::IElement::CreateFrontBack(SafeMargined(scopeFront), new HudScope(player));
    // Binocular mode.
    Hud::IComposite* binocularFront = Hud::IComposite::Create();
    binocularFront->Add(P::Create(CreatePlayerHealth(player), P::POSITION_NEAR, P::POSITION_NEAR));
    Hud::IElement* binoculars =
        Hud::IElement::CreateFrontBack(SafeMargined(binocularFront), new HudBinoculars(player));
    return new HudModePicker(player, normal, scope, binoculars);
}

Hud::IElement* CreateDeathMatchHud(ENTITYVEXAPlayer* player) {
    using P = Hud::IFrame;
    Hud::IComposite* status = Hud::IComposite::Create();
    // The player's colour tints the health panel in this view; the binocular view below adds its
    // panel untinted.
    status->Add(CreatePlayerColourTinter(
        player, P::Create(CreateDMPlayerHudHealth(player), P::POSITION_CENTRE, P::POSITION_NEAR)));
    status->Add(P::Create(new HudContextAction(player), P::POSITION_CENTRE, P::POSITION_FAR));
    Hud::IElement* normal = Hud::IComposite::Create(SafeMargined(status), CentreLayer(player));
    // The front layer is empty: this mode shows no health or ammunition panel over the scope.
    Hud::IElement* scope = Hud::IElement::CreateFrontBack(SafeMargined(Hud::IComposite::Create()), new HudScope(player));
    Hud::IComposite* binocularFront = Hud::IComposite::Create();
    binocularFront->Add(P::Create(CreateDMPlayerHudHealth(player), P::POSITION_CENTRE, P::POSITION_NEAR));
    Hud::IElement* binoculars =
        Hud::IElement::CreateFrontBack(SafeMargined(binocularFront), new HudBinoculars(player));
    return new HudModePicker(player, normal, scope, binoculars);
}
