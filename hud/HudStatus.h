// The status widgets: health bars made of flashing segments, the deathmatch
// colour tint, the countdown timer, the radio portraits, the context-action
// icon and the timed-operation bar.
#pragma once

#include "hud/HudSprites.h"

class ENTITYVEXAPlayer;

class IFloatValue {
public:
    virtual ~IFloatValue() {}
    virtual float Get() = 0;
};

class PlayerHealthValue : public IFloatValue {
public:
    explicit PlayerHealthValue(ENTITYVEXAPlayer* player) : player(player) {}
    float Get() override;
    ENTITYVEXAPlayer* player;
};

// Shows its child while the value is above low; flashes it red (three
// pulses) when the value drops or stays below high.
class Flasher : public Hud::IElement {
public:
    Flasher(Hud::IElement* child, IFloatValue* value, float low, float high, int playerIndex);
    ~Flasher() override {
        delete child;
        delete value;
    }
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override { child->PostRender(); }
    Hud::IFrame* GetFrameInterface() override { return child->GetFrameInterface(); }
    Hud::ISprite* GetSpriteInterface() override { return child->GetSpriteInterface(); }
    Hud::IScalable* GetScalableInterface() override { return child->GetScalableInterface(); }
    Hud::IFading* GetFadingInterface() override { return child->GetFadingInterface(); }
    virtual bool ShowHealth(float v);

    Hud::IElement* child;
    IFloatValue* value;
    float flashTimer = 0.0f;
    float lastValue;
    float low;
    float high;
    int playerIndex;
    float showTimer = 0.0f;
    int localPlayers;
    float flashIntensity = 0.0f;
    bool visible = true;
};

Hud::IElement* CreateFlasher(Hud::IElement* element, IFloatValue* value, float low, float high);
Hud::IElement* CreatePlayerHealth(ENTITYVEXAPlayer* player);
Hud::IElement* CreateDMPlayerHudHealth(ENTITYVEXAPlayer* player);
Hud::IElement* CreatePlayerColourTinter(ENTITYVEXAPlayer* player, Hud::IElement* element);
Hud::IElement* CreateRadioSpeakers();

class PlayerColourTinter : public Hud::IElement {
public:
    PlayerColourTinter(ENTITYVEXAPlayer* player, Hud::IElement* child) : player(player), child(child) {}
    ~PlayerColourTinter() override { delete child; }
    void Update(float dt) override { child->Update(dt); }
    void PreRender(const Box& box) override;
    void PostRender() override { child->PostRender(); }
    Hud::IFrame* GetFrameInterface() override { return child->GetFrameInterface(); }
    ENTITYVEXAPlayer* player;
    Hud::IElement* child;
};

class HudTimer : public Hud::IFrame {
public:
    HudTimer();
    ~HudTimer() override { delete layout; }
    void Update(float dt) override;
    void PreRender(const Box& box) override {
        if (visible) layout->PreRender(box);
    }
    void PostRender() override { layout->PostRender(); }
    MathLib::Vec2f GetSize() override;
    // Shows seconds as MM:SS.hh (negative and non-finite times read 0).
    void SetDigits(float seconds);

    Hud::IMulti* hundredths;
    Hud::IMulti* tenths;
    Hud::IMulti* separator11;
    Hud::IMulti* seconds;
    Hud::IMulti* tenSeconds;
    Hud::IMulti* separator10;
    Hud::IMulti* minutes;
    Hud::IMulti* tenMinutes;
    Hud::IElement* layout;
    bool visible = false;
};

class HudRadioSpeaker : public Hud::IFrame {
public:
    HudRadioSpeaker(const char* material, int speaker);
    ~HudRadioSpeaker() override { delete fade; }
    void Update(float dt) override;
    void PreRender(const Box& box) override { fade->PreRender(box); }
    void PostRender() override { fade->PostRender(); }
    MathLib::Vec2f GetSize() override { return MathLib::Vec2f{92.0f, 115.0f}; }

    Hud::IFading* fade;
    int speaker;
    bool shown = false;
};

struct HudRadioSpeakerRow {
    int speaker;
    const char* name;
};
// The 23 portraits, in table order.
extern const HudRadioSpeakerRow HUD_RADIO_SPEAKERS[23];

class HudContextAction : public Hud::IElement {
public:
    explicit HudContextAction(ENTITYVEXAPlayer* player);
    ~HudContextAction() override { delete layout; }
    void Update(float dt) override;
    void PreRender(const Box& box) override { layout->PreRender(box); }
    void PostRender() override { layout->PostRender(); }
    Hud::IFrame* GetFrameInterface() override { return layout->GetFrameInterface(); }

    ENTITYVEXAPlayer* player;
    Hud::IElement* layout;
    Hud::IFading* icons[9];
    Hud::IFading* cross;
    int currentAction = 0;
};

class HudOperateTimer : public Hud::IElement {
public:
    explicit HudOperateTimer(ENTITYVEXAPlayer* player);
    ~HudOperateTimer() override { delete layout; }
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override { layout->PostRender(); }

    ENTITYVEXAPlayer* player;
    float fullWidth;
    Hud::IFading* inner;
    Hud::IFading* outer;
    Hud::ISprite* innerSprite;
    Hud::IElement* layout;
    int operableId = -1;
    float elapsed = 0.0f;
    float total = 0.0f;
};

// The operate bars' shared step: the inner bar's width for elapsed of
// total (0 when total is not above 0).
float HudOperateBarWidth(float fullWidth, float elapsed, float total);
// Places an element over an entity's bounds as the player's camera sees
// them; false when there is no entity, camera or projection.
bool HudBoxOverEntity(ENTITYVEXAPlayer* viewer, int entityId, const Hud::IElement::Box& box, Hud::IElement::Box& out);
