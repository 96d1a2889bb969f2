// The weapon and view widgets: the ammunition and grenade panel, the centre
// crosshair, the picker of the three view modes, and the scope and
// binocular overlays.
#pragma once

#include "hud/HudSprites.h"

class ENTITYVEXAPlayer;

// The digit colour of the ammunition panels: (111, 125, 167, 255) / 255.
extern const MathLib::Vec4f HUD_AMMO_DIGIT_COLOUR;
// A ten-digit strip of "ammo_numbers.shader", tinted when a colour is given.
Hud::IMulti* CreateAmmoDigit(const MathLib::Vec4f* tint);

class HudAmmo : public Hud::IFrame {
public:
    explicit HudAmmo(ENTITYVEXAPlayer* player);
    ~HudAmmo() override { delete layout; }
    void Update(float dt) override;
    void PreRender(const Box& box) override { layout->PreRender(box); }
    void PostRender() override { layout->PostRender(); }
    MathLib::Vec2f GetSize() override;

    ENTITYVEXAPlayer* player;
    Hud::ITint* ammunitionTint;
    Hud::IMulti* cartridge;
    Hud::IMulti* grenadeIcon;
    Hud::IMulti* tens;
    Hud::IMulti* units;
    Hud::IMulti* grenadeCount;
    Hud::IElement* layout;
    float pulsePhase = 0.0f;
};

class HudCrosshair : public Hud::IFrame {
public:
    explicit HudCrosshair(ENTITYVEXAPlayer* player);
    ~HudCrosshair() override { delete layout; }
    void Update(float dt) override;
    void PreRender(const Box& box) override { layout->PreRender(box); }
    void PostRender() override { layout->PostRender(); }
    MathLib::Vec2f GetSize() override { return MathLib::Vec2f{64.0f, 64.0f}; }

    ENTITYVEXAPlayer* player;
    Hud::IElement* layout;
    MathLib::Vec4f red, green, white;
    Hud::IFading* fades[7];
    Hud::ISprite* sprites[7];
    Hud::ITint* tint;
    int current = -1;
    // The colour last set (0 white, 1 red, 2 green), for the trace.
    int colourShown = -1;
};

class HudModePicker : public Hud::IElement {
public:
    HudModePicker(ENTITYVEXAPlayer* player, Hud::IElement* normal, Hud::IElement* scope, Hud::IElement* binoculars);
    ~HudModePicker() override { delete all; }
    void Update(float dt) override;
    void PreRender(const Box& box) override {
        if (current) current->PreRender(box);
    }
    void PostRender() override {
        if (current) current->PostRender();
    }

    ENTITYVEXAPlayer* player;
    Hud::IElement* normal;
    Hud::IElement* scope;
    Hud::IElement* binoculars;
    Hud::IComposite* all;
    Hud::IElement* current = nullptr;
};

// The metres readout of the scope and the binoculars: a sign, four digits
// and the M glyph.
struct HudDistanceReadout {
    Hud::ITint* sign = nullptr;
    Hud::ITint* digitTints[4] = {};
    Hud::IMulti* digits[4] = {};
    // Builds the chain of left-right frames.
    Hud::IElement* Build();
    // m = distance × 0.01: 9999 with an amber sign at 1,000 m and more (or
    // a distance that is not finite); a negative distance reads 0.
    void Show(float distance);
};

class HudScope : public Hud::IElement {
public:
    explicit HudScope(ENTITYVEXAPlayer* player);
    ~HudScope() override { delete layout; }
    void Update(float dt) override;
    void PreRender(const Box& box) override { layout->PreRender(box); }
    void PostRender() override { layout->PostRender(); }

    ENTITYVEXAPlayer* player;
    Hud::IElement* layout;
    Hud::ISprite* heartbeat[4];
    Hud::ISprite* zoomFill;
    Hud::IOffset* zoomCursor;
    HudDistanceReadout readout;
};

class HudBinoculars : public Hud::IElement {
public:
    explicit HudBinoculars(ENTITYVEXAPlayer* player);
    ~HudBinoculars() override { delete layout; }
    void Update(float dt) override;
    void PreRender(const Box& box) override { layout->PreRender(box); }
    void PostRender() override { layout->PostRender(); }

    ENTITYVEXAPlayer* player;
    Hud::IElement* layout;
    HudDistanceReadout readout;
    int localPlayers;
};

extern const MathLib::Vec4f HUD_AMBER, HUD_DARK_AMBER, HUD_DEEP_AMBER;
