// The player's HUD dialog: a dialog on screen stack 0 that owns one HUD tree
// and lays it out in its player's own viewport; the single-player and
// deathmatch trees (three layouts each: normal, scope, binoculars) and the
// HUD's shared colours.
#pragma once

#include "Components/MathLib/vector.h"
#include "hud/HudLayout.h"
#include "hud/ScreenManager.h"

class ENTITYVEXAPlayer;

// (131, 145, 167, 255) / 255 × 1.5: the alpha is 1.5.
extern const MathLib::Vec4f STANDARD_HUD_COLOUR;

// The squad role colours: 0 sniper, 1 technician, 2 leader. A type outside
// 0-2 answers the leader's colour.
MathLib::Vec3f& GetAgentColour(int type);

class PlayerHud : public BasicDialog {
public:
    PlayerHud(ENTITYVEXAPlayer* player, Hud::IElement* root) : player(player), root(root) {}
    ~PlayerHud() override;
    void Init() override {}
    int DeleteMe() override { return 0; }
    void Run(float dt, const Input* input) override;
    int Enter() override { return 1; }
    int Exit() override { return 1; }
    void PreRender(CameraModel* camera) override;
    void PostRender() override;

    ENTITYVEXAPlayer* player;
    Hud::IElement* root;
};

BasicDialog* CreateBasicDialogFromHud(ENTITYVEXAPlayer* player, Hud::IElement* root);
Hud::IElement* CreateSinglePlayerHud(ENTITYVEXAPlayer* player);
Hud::IElement* CreateDeathMatchHud(ENTITYVEXAPlayer* player);
