// The squad widgets of the leader's HUD: the agents' portrait panels with
// their health bars, the agent-selection and order menus with the words the
// player can say, the enter-and-clear countdown and a progress bar over each
// squad member who operates something.
#pragma once

#include "game/player/Player.h"
#include "hud/HudStatus.h"

class AgentHealthValue : public IFloatValue {
public:
    AgentHealthValue(ENTITYVEXAPlayer* leader, AGENT agent) : leader(leader), agent(agent) {}
    float Get() override { return leader ? leader->GetAgentHealthCurrent(agent) : 0.0f; }
    ENTITYVEXAPlayer* leader;
    AGENT agent;
};

Hud::IElement* CreateAgentHealth(ENTITYVEXAPlayer* leader, AGENT agent);

// The text id a voice command's words are shown by: the phrasing player 0's
// profile chose (byte 55 + 17 × language + command) in the voice language's
// phrase table. 0 (an empty slot) for a language outside 0-5, a phrase
// outside 1-85 or without a profile.
unsigned int HudVoiceCommandText(int command);

class HudAgent : public Hud::IFrame {
public:
    HudAgent(ENTITYVEXAMainPlayer* leader, AGENT agent);
    ~HudAgent() override { delete layout; }
    void Update(float dt) override;
    void PreRender(const Box& box) override { layout->PreRender(box); }
    void PostRender() override { layout->PostRender(); }
    MathLib::Vec2f GetSize() override { return Hud::FrameOf(layout)->GetSize(); }

    ENTITYVEXAMainPlayer* leader;
    AGENT agent;
    float heightFactor = 0.5f;
    Hud::ISprite* portrait;
    Hud::IElement* layout;
};

class HudAgents : public Hud::IFrame {
public:
    explicit HudAgents(ENTITYVEXAMainPlayer* leader);
    ~HudAgents() override {
        delete both;
        delete empty;
    }
    void Update(float dt) override;
    void PreRender(const Box& box) override { current->PreRender(box); }
    void PostRender() override { current->PostRender(); }
    MathLib::Vec2f GetSize() override { return Hud::FrameOf(current)->GetSize(); }

    HudAgent* sniper;
    HudAgent* tech;
    Hud::IElement* both;
    Hud::IElement* sniperOnly;
    Hud::IElement* techOnly;
    Hud::IElement* empty;
    Hud::IElement* current;
    ENTITYVEXAMainPlayer* leader;
};

// A fading text of a text id, hidden; null for id 0 (an empty slot).
Hud::IFading* CreateSlotText(unsigned int id);

class HudAgentsSelect : public Hud::IFrame {
public:
    explicit HudAgentsSelect(ENTITYVEXAMainPlayer* leader);
    ~HudAgentsSelect() override { delete layout; }
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override { layout->PostRender(); }
    MathLib::Vec2f GetSize() override { return MathLib::Vec2f{260.0f, 120.0f}; }

    ENTITYVEXAMainPlayer* leader;
    Hud::IFading* slots[4];
    int wasOpen = 0;
    Hud::IComposite* layout;
};

class HudOrdersSelect : public Hud::IFrame {
public:
    explicit HudOrdersSelect(ENTITYVEXAMainPlayer* leader);
    ~HudOrdersSelect() override { delete layout; }
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override { layout->PostRender(); }
    MathLib::Vec2f GetSize() override { return MathLib::Vec2f{270.0f, 150.0f}; }

    ENTITYVEXAMainPlayer* leader;
    // [menu][text slot: 0 left, 1 right, 2 top, 3 bottom]
    Hud::IFading* menus[9][4];
    int currentMenu = -1;
    int highlighted = -1;
    Hud::IFading* areaEvent;
    Hud::IComposite* layout;
    bool open = false;
};

class HudEnterClear : public Hud::IFrame {
public:
    explicit HudEnterClear(ENTITYVEXAMainPlayer* leader);
    ~HudEnterClear() override { delete images; }
    void Update(float dt) override;
    void PreRender(const Box& box) override {
        if (visible) images->PreRender(box);
    }
    void PostRender() override { images->PostRender(); }
    MathLib::Vec2f GetSize() override { return Hud::FrameOf(images)->GetSize(); }

    ENTITYVEXAMainPlayer* leader;
    Hud::IMulti* images;
    bool visible = false;
    int shownCount = 0;
};

class HudAgentOperateTimer : public Hud::IElement {
public:
    HudAgentOperateTimer(ENTITYVEXAMainPlayer* leader, AGENT role);
    ~HudAgentOperateTimer() override { delete layout; }
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override { layout->PostRender(); }

    ENTITYVEXAMainPlayer* leader;
    AGENT role;
    float fullWidth;
    Hud::IFading* inner;
    Hud::IFading* outer;
    Hud::ISprite* innerSprite;
    Hud::IElement* layout;
    int operationId = -1;
    float elapsed = 0.0f;
    float total = 0.0f;
};

// The operate bars over a squad member or the other co-op player: the
// inner bar in margins (2, 0, 2, 0) in front of the frame, centred, above
// the rectangle, scaled by 1.1. The fades and the inner sprite are given back.
Hud::IElement* CreateOperateBarLayout(const MathLib::Vec3f& colour, Hud::IFading*& inner, Hud::IFading*& outer,
                                      Hud::ISprite*& innerSprite);
