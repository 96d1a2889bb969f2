// The centre layer's world widgets: white brackets round the usable items
// the player can see nearby (one batch of rays a frame), the red overlay on
// the side the player was hurt from, and the hook that hands the HUD's three
// passes to the running game.
#pragma once

#include "game/player/Player.h"
#include "hud/HudSprites.h"

namespace Collision {
class MRayObject;
}

// Four corner marks drawn round whatever box PreRender is given. HudBrackets sets alpha on each
// update, and an alpha of 0 makes PreRender draw nothing.
class HudBracket : public Hud::IElement {
public:
    HudBracket();
    ~HudBracket() override { delete child; }
    void Update(float dt) override { child->Update(dt); }
    void PreRender(const Box& box) override;
    void PostRender() override { child->PostRender(); }

    Hud::IElement* child;
    float alpha = 0.0f;
};

// The brackets and rays are allocated once and reused. Slots are dealt out afresh by each update,
// so a slot is not tied to one item.
class HudBrackets : public Hud::IElement {
public:
    // The three limits apply in turn: casts per update, candidates kept for the visibility test,
    // and brackets shown.
    static constexpr int kSlots = 10;
    static constexpr int kRays = 40;
    static constexpr int kCandidates = 20;
    // In world units; also the distance at which a bracket's alpha reaches 0.
    static constexpr float kRange = 700.0f;

    explicit HudBrackets(ENTITYVEXAPlayer* player);
    ~HudBrackets() override;
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override;

    struct Slot {
        HudBracket* bracket;
        // Screen corners from the last update that filled the slot; they mean something only while
        // the bracket's alpha is above 0.
        MathLib::Vec2f minimum{0.0f, 0.0f};
        MathLib::Vec2f maximum{0.0f, 0.0f};
    };
    ENTITYVEXAPlayer* player;
    Slot slots[kSlots];
    // An owned array whose first rayCount entries come from GetRay and go back through FreeRay.
    Collision::MRayObject** rays;
    int rayCount;
    int raysUsed = 0;
    // Brackets shown by the last update (for the trace).
    int shown = 0;
};

// Scales its child's alpha by a level that sinks to 0. The child's Update is not called, so a
// child that animates would stand still.
class FadeDown : public Hud::IElement {
public:
    explicit FadeDown(Hud::IElement* child) : child(child) {}
    ~FadeDown() override { delete child; }
    // Clamped at 0: a level of 0.75 with steps of 0.5 goes to 0.25, then 0.
    void Update(float dt) override { level = level - dt > 0.0f ? level - dt : 0.0f; }
    void PreRender(const Box& box) override;
    void PostRender() override { child->PostRender(); }

    float level = 0.0f;
    Hud::IElement* child;
};

class FillBoxWithSprite : public Hud::IElement {
public:
    explicit FillBoxWithSprite(Hud::ISprite* sprite) : sprite(sprite) {}
    ~FillBoxWithSprite() override { delete sprite; }
    void Update(float dt) override { sprite->Update(dt); }
    void PreRender(const Box& box) override;
    void PostRender() override { sprite->PostRender(); }

    Hud::ISprite* sprite;
};

class HudDamage : public Hud::IElement, public ENTITYVEXAPlayer::IDamageListener {
public:
    explicit HudDamage(ENTITYVEXAPlayer* player);
    ~HudDamage() override;
    void Damage(DamageInfo const& info) override;
    void Update(float dt) override { all->Update(dt); }
    void PreRender(const Box& box) override { all->PreRender(box); }
    void PostRender() override { all->PostRender(); }

    Hud::IComposite* all;
    // This and the next three pointers are children of all, kept so Damage can set their levels;
    // the destructor deletes just all.
    FadeDown* left;
    FadeDown* right;
    FadeDown* centre;
    FadeDown* allRound;
    // Not owned, but it must outlive this widget, whose destructor calls it.
    ENTITYVEXAPlayer* player;
};

class HudGameDummy : public Hud::IElement {
public:
    // What the game events carry; frameTime is 0 for the two render events.
    struct Record {
        ENTITYVEXAPlayer* player;
        float frameTime;
    };
    explicit HudGameDummy(ENTITYVEXAPlayer* player) : player(player) {}
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override;

    ENTITYVEXAPlayer* player;
};
