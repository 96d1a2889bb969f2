// The complete HUDs of the player classes: the squad leader's (the
// single-player HUD with the squad widgets), the co-op player's (with a bar
// over the other player while it operates something) and the deathmatch
// player's (with an ammunition panel by its quarter of the screen).
#pragma once

#include "hud/HudSprites.h"
#include "hud/ScreenManager.h"

class ENTITYVEXAPlayer;
class ENTITYVEXAMainPlayer;

// The co-op and deathmatch player classes do not exist yet: their builders
// take the player they will be called with.
BasicDialog* CreateMainPlayerHud(ENTITYVEXAMainPlayer* player);
BasicDialog* CreateCoopMultiMainPlayerHud(ENTITYVEXAPlayer* player);
BasicDialog* CreateDeathMatchMultiMainPlayerHud(ENTITYVEXAPlayer* player);

class ThirdPersonPlayerOperateTimer : public Hud::IElement {
public:
    explicit ThirdPersonPlayerOperateTimer(ENTITYVEXAPlayer* owner);
    ~ThirdPersonPlayerOperateTimer() override { delete layout; }
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override { layout->PostRender(); }

    ENTITYVEXAPlayer* owner;
    float fullWidth;
    Hud::IFading* inner;
    Hud::IFading* frame;
    Hud::ISprite* innerSprite;
    Hud::IElement* layout;
    int operationId = -1;
    float elapsed = 0.0f;
    float total = 0.0f;
    // The other player's entity id, -1 none.
    int OtherPlayerID() const;
};

class DMHudAmmo : public Hud::IFrame {
public:
    explicit DMHudAmmo(ENTITYVEXAPlayer* player);
    ~DMHudAmmo() override { delete layout; }
    void Update(float dt) override;
    void PreRender(const Box& box) override { layout->PreRender(box); }
    void PostRender() override { layout->PostRender(); }
    MathLib::Vec2f GetSize() override;

    ENTITYVEXAPlayer* player;
    Hud::ITint* magazineTint;
    Hud::IFading* grenadeBox;
    Hud::IMulti* tens;
    Hud::IMulti* units;
    Hud::IMulti* grenadeDigit;
    Hud::IElement* layout;
    float flashPhase = 0.0f;
};

// The deathmatch HUD's margins for n players and player number k: left,
// right, top, bottom.
struct DMHudMargins {
    float left, right, top, bottom;
};
DMHudMargins GetDMHudMargins(int players, int playerNumber);
