/*
 * Builds and drives the squad's part of the HUD: agent panels with health bars, the menus for
 * choosing agents and orders, the enter and clear image and the operate bars. The constructors
 * build the element trees once, and Update then reads the leader's state and changes sizes,
 * intensities or variants in them. Pointers kept beside a layout, such as slots, menus and
 * portrait, refer to elements inside that tree, so a change made through them shows when the
 * layout is drawn. Menu words are looked up during construction, so a later change of voice
 * language or profile does not reach menus already built.
 */
#include "hud/HudSquad.h"

#include <algorithm>

#include "FrontEnd/GameInfo.h"
#include "game/player/VEXAVoiceRecognition.h"
#include "hud/HudWidgetSupport.h"
#include "hud/PlayerHud.h"
#include "world/World.h"

using Hud::IElement;
using Hud::IFrame;
using Hud::IFading;
using Hud::ISprite;

namespace {

constexpr MathLib::Vec3f kSquadWhite{1.0f, 1.0f, 1.0f};
// Marks orders whose status is 2 while the menu is open, and the closing flash of an order whose
// status is 0 or 2.
constexpr MathLib::Vec3f kSquadGrey{0.25f, 0.25f, 0.25f};

// The voice languages' phrase tables (17 commands × 5 phrasings, index 0
// none; an unused phrasing answers 0).
unsigned int SquadPhraseTextId(int language, int phrase) {
    // Both indexes are checked before the table is read. The answer 0 means no text, and
    // CreateSlotText makes no element for it.
    if (language < 0 || language > 5 || phrase < 1 || phrase >= kVoicePhrases) return 0;
    return VoiceRecLanguageData[language].phraseText[phrase];
}

// Slots 0 and 1 are the two ends across, 2 and 3 the two ends down. The columns of kSquadMenus use
// the same numbers, so the two must change together.
IElement* SlotFramed(IElement* e, int slot) {
    switch (slot) {
    case 0: return IFrame::Create(e, IFrame::POSITION_NEAR, IFrame::POSITION_CENTRE);
    case 1: return IFrame::Create(e, IFrame::POSITION_FAR, IFrame::POSITION_CENTRE);
    case 2: return IFrame::Create(e, IFrame::POSITION_CENTRE, IFrame::POSITION_NEAR);
    default: return IFrame::Create(e, IFrame::POSITION_CENTRE, IFrame::POSITION_FAR);
    }
}

// Empty menu slots are null, so the test lets callers sweep the whole table.
void SquadFade(IFading* f, float to, IFading::Mode mode) {
    if (f) f->SetIntensity(to, mode);
}

} // namespace

unsigned int HudVoiceCommandText(int command) {
    if (!pGameInfo || command < 0 || command > 16) return 0;
    const int language = pGameInfo->VoiceLanguage;
    if (language > 5) return 0;
    const Save_Data* profile = pGameInfo->ActiveProfile[0];
    if (!profile) return 0;
    // The profile holds one byte per command in runs of 17, one run per language. Language 1,
    // command 3 is byte 55 + 17 + 3 = 75; the last one, language 5, command 16, is byte 156.
    const int phrase = profile->U8(55 + 17 * language + command);
    if (phrase < 1 || phrase > 85) return 0;
    return SquadPhraseTextId(language, phrase);
}

// Splits the maximum into five equal segments. For 100 the step is 20 and t takes the values 10,
// 30, 50, 70 and 90.
IElement* CreateAgentHealth(ENTITYVEXAPlayer* leader, AGENT agent) {
    const float max = leader ? leader->GetAgentHealthMax(agent) : 0.0f;
    const float step = 0.2f * max;
    IElement* bar = IFrame::CreateEmpty();
    // The negated tests also catch NaN, which fails both comparisons. A missing leader gives a
    // maximum of 0 and so an empty bar, and a step rounded down to 0 could never end the loop.
    if (!(step > 0.0f) || !(max < 1e9f)) return bar;
    for (float t = 0.5f * step; t < max; t += step) {
        // With a maximum of 100, only t = 10 is less than one step from the start and only t = 90
        // less than one step from the end; these get the end images, the other three the middle
        // one.
        const char* image = t - step < 0.0f   ? "Hud\\autogen\\blend_alpha\\health_s1.shader"
                            : t + step > max ? "Hud\\autogen\\blend_alpha\\health_s3.shader"
                                             : "Hud\\autogen\\blend_alpha\\health_s2.shader";
        IElement* segment = CreateFlasher(Hud::IMarginer::Create(ISprite::Create(image), 1, 0, 0, 0),
                                          new AgentHealthValue(leader, agent), t, 1.5f * step);
        // Each pass wraps the bar so far and puts the new segment on its right, so the segments
        // run from low to high health.
        bar = IFrame::CreateLeftRight(bar, segment, 0.0f);
    }
    return bar;
}

// ---------------------------------------------------------------- agent panels

HudAgent::HudAgent(ENTITYVEXAMainPlayer* leader, AGENT agent) : leader(leader), agent(agent) {
    portrait = ISprite::Create(agent == AGENT_SNIPER ? "Hud\\autogen\\blend_alpha\\sniper_top.shader"
                                                     : "Hud\\autogen\\blend_alpha\\tech_top.shader");
    IElement* bottom = IFrame::CreateFrontBack(Hud::IMarginer::Create(CreateAgentHealth(leader, agent), 16, 0, 4, 0),
                                               ISprite::Create("Hud\\autogen\\blend_alpha\\tech_snip_bottom.shader"));
    layout = IFrame::CreateTopBottom(portrait, bottom, 0.0f);
}

// The portrait opens to full height while the agent speaks on the radio and closes to half height
// otherwise.
void HudAgent::Update(float dt) {
    IRadioManager* radio = theWorld ? theWorld->GetRadioManager() : nullptr;
    const int speaker = agent == AGENT_SNIPER ? 1 : 2;
    const bool talking = radio && radio->IsSpeaking(static_cast<IRadioManager::Speaker>(speaker));
    // The portrait moves by the world's frame step, while the layout below is updated with dt.
    const float step = 3.0f * WorldFrameStep();
    heightFactor = std::clamp(heightFactor + (talking ? step : -step), 0.5f, 1.0f);
    // Starting from the natural size keeps the factor from building up: a height of 100 at factor
    // 0.5 gives 50 on each frame, not 50, then 25.
    const MathLib::Vec2f natural = portrait->GetNaturalSize();
    const MathLib::Vec2f size{natural.x, natural.y * heightFactor};
    portrait->SetSize(size);
    // The texture corners shrink with the quad, so the portrait is cut off at the bottom and not
    // squashed. At a factor of 0.75 the top three quarters show at their normal scale.
    portrait->SetTextureUv(MathLib::Vec2f{0.0f, 0.0f}, MathLib::Vec2f{size.x, 0.0f}, MathLib::Vec2f{0.0f, size.y},
                           size);
    layout->Update(dt);
}

HudAgents::HudAgents(ENTITYVEXAMainPlayer* leader) : leader(leader) {
    sniper = new HudAgent(leader, AGENT_SNIPER);
    tech = new HudAgent(leader, AGENT_TECH);
    // The single panels are the snapped panels inside the pair: drawing one
    // of them draws it at its own place.
    IFrame* techSnapped = IFrame::CreateSnapBottom(tech);
    IFrame* sniperSnapped = IFrame::CreateSnapBottom(sniper);
    both = IFrame::CreateLeftRight(techSnapped, sniperSnapped, 10.0f);
    // The same object that sits inside the pair, not a second panel, so it must not be updated or
    // deleted separately.
    sniperOnly = sniper;
    techOnly = tech;
    empty = IFrame::CreateEmpty();
    current = empty;
}

void HudAgents::Update(float dt) {
    // Updates the pair whichever panel is shown, so hidden panels keep up with speech and health,
    // and each is updated once per call.
    both->Update(dt);
    IElement* was = current;
    current = empty;
    if (leader && leader->GetPlayerType() == AGENT_LEADER) {
        // An entity id of -1 means the squad has no such agent.
        const bool s = leader->GetAgentEntityID(AGENT_SNIPER) != -1;
        const bool t = leader->GetAgentEntityID(AGENT_TECH) != -1;
        current = s && t ? both : s ? sniperOnly : t ? techOnly : empty;
    }
    if (current != was)
        HudWidgets::Trace("squad panels %s", current == both         ? "both"
                                             : current == sniperOnly ? "sniper"
                                             : current == techOnly   ? "technician"
                                                                     : "none");
}

// ---------------------------------------------------------------- menus

IFading* CreateSlotText(unsigned int id) {
    if (id == 0) return nullptr;
    IFading* f = IFading::Create(IElement::CreateUnicode(id), 1.0f, kSquadWhite, 1.0f);
    f->SetColour(kSquadWhite);
    // Words start invisible; the menus raise the intensity when they open.
    f->SetIntensity(0.0f, IFading::FADE_IMMEDIATE);
    return f;
}

HudAgentsSelect::HudAgentsSelect(ENTITYVEXAMainPlayer* leader) : leader(leader) {
    // Commands and choices are numbered in opposite directions: left is command 3 but choice 1,
    // right is 2 in both, and bottom is command 1 but choice 3. The tests on s in Update depend on
    // this.
    slots[0] = CreateSlotText(HudVoiceCommandText(3));
    slots[1] = CreateSlotText(HudVoiceCommandText(2));
    slots[2] = nullptr;
    slots[3] = CreateSlotText(HudVoiceCommandText(1));
    layout = Hud::IComposite::Create();
    for (int s : {2, 3, 0, 1})
        if (slots[s]) layout->Add(SlotFramed(slots[s], s));
}

void HudAgentsSelect::Update(float dt) {
    if (leader && leader->IsAgentSelectActive()) {
        for (IFading* f : slots)
            if (f) {
                f->SetColour(kSquadWhite);
                f->SetIntensity(0.3f, IFading::FADE_SMOOTH);
            }
        if (!wasOpen) HudWidgets::Trace("agent selection open");
        wasOpen = 1;
    } else if (wasOpen) {
        // This branch runs once, on the first update after closing. A choice of 0 matches no slot,
        // so all the words simply fade out.
        const int s = leader ? leader->GetOrderAgents() : 0;
        int slot = -1;
        MathLib::Vec3f colour = kSquadWhite;
        if (s == 1) {
            slot = 0;
            colour = GetAgentColour(0);
        } else if (s == 2) {
            slot = 1;
            colour = GetAgentColour(1);
        } else if (s == 3) {
            slot = 3;
        }
        for (int i = 0; i < 4; ++i) {
            if (!slots[i]) continue;
            if (i == slot) {
                slots[i]->SetColour(colour);
                // The smooth fade up may not have finished, so the word is put at 0.3 first and
                // the flash starts from a known level.
                slots[i]->SetIntensity(0.3f, IFading::FADE_IMMEDIATE);
                slots[i]->SetIntensity(0.0f, IFading::FADE_FLASH_HIGH);
            } else {
                slots[i]->SetIntensity(0.0f, IFading::FADE_SMOOTH);
            }
        }
        HudWidgets::Trace("agent selection closed on %d", s);
        wasOpen = 0;
    }
    // Runs whether the menu is open or closed, since the closing fades still need time to play
    // out.
    layout->Update(dt);
}

void HudAgentsSelect::PreRender(const Box& box) {
    // Only drawing is held back; Update goes on, so fades may finish unseen.
    if (leader && leader->EquipmentSelecting) return;
    layout->PreRender(box);
}

namespace {
// Per menu, the voice command (positive) or fixed text id of the left,
// right, top and bottom slots; 0 empty.
struct SquadMenuSlot {
    int command;
    unsigned int id;
};
// The row is the leader's aim context, 0 to 8. Row 0 has command 6 left, 8 right, 4 top and 9
// bottom; row 8 has only command 13 at the bottom.
const SquadMenuSlot kSquadMenus[9][4] = {
    {{6, 0}, {8, 0}, {4, 0}, {9, 0}},
    {{6, 0}, {0, 0xF75194B1u}, {4, 0}, {9, 0}},
    {{6, 0}, {0, 0x49043568u}, {4, 0}, {9, 0}},
    {{0, 0x9CF88943u}, {0, 0x70E62E89u}, {0, 0}, {7, 0}},
    {{16, 0}, {15, 0}, {0, 0}, {7, 0}},
    {{6, 0}, {5, 0}, {12, 0}, {10, 0}},
    {{6, 0}, {14, 0}, {12, 0}, {11, 0}},
    {{6, 0}, {5, 0}, {12, 0}, {11, 0}},
    {{0, 0}, {0, 0}, {0, 0}, {13, 0}},
};
// The text slot of an order slot: order 0 top, 1 bottom, 2 left, 3 right.
int SquadTextSlotOfOrder(int order) {
    static const int slots[4] = {2, 3, 0, 1};
    return order >= 0 && order < 4 ? slots[order] : -1;
}
int SquadOrderOfTextSlot(int slot) {
    // The inverse of the table above. Its values are the same because each order and slot pair
    // swaps both ways: order 0 is slot 2, and slot 0 is order 2. The slot must be 0 to 3, as
    // nothing checks it here.
    static const int orders[4] = {2, 3, 0, 1};
    return orders[slot];
}
} // namespace

HudOrdersSelect::HudOrdersSelect(ENTITYVEXAMainPlayer* leader) : leader(leader) {
    layout = Hud::IComposite::Create();
    // All nine menus are built at once and lie over each other in one composite. Update shows one
    // through its intensity, so a change of aim fades one menu into the next.
    for (int m = 0; m < 9; ++m) {
        for (int s = 0; s < 4; ++s) {
            const SquadMenuSlot& e = kSquadMenus[m][s];
            // A fixed id comes first, then the voice command; an entry with neither gives null.
            menus[m][s] = CreateSlotText(e.id ? e.id : e.command ? HudVoiceCommandText(e.command) : 0);
        }
        for (int s : {2, 3, 0, 1})
            if (menus[m][s]) layout->Add(SlotFramed(menus[m][s], s));
    }
    areaEvent = CreateSlotText(0xE3C8361Fu);
    layout->Add(areaEvent);
}

void HudOrdersSelect::Update(float dt) {
    const bool isOpen = leader && leader->GetOrderAgents() != 0;
    if (isOpen) {
        currentMenu = leader->GetAimContext();
        highlighted = -1;
        // An aim context outside 0-8 shows no menu.
        const int menu = currentMenu >= 0 && currentMenu <= 8 ? currentMenu : -1;
        for (int m = 0; m < 9; ++m)
            for (int s = 0; s < 4; ++s) {
                IFading* f = menus[m][s];
                if (!f) continue;
                if (m != menu) {
                    f->SetIntensity(0.0f, IFading::FADE_SMOOTH);
                    continue;
                }
                // Status 0 hides the word, 1 shows it white and 2 grey. A hidden word keeps its
                // last colour while it fades.
                const int status = leader->GetOrderStatus(SquadOrderOfTextSlot(s));
                if (status == 2) f->SetColour(kSquadGrey);
                if (status == 1) f->SetColour(kSquadWhite);
                f->SetIntensity(status == 0 ? 0.0f : 1.0f, IFading::FADE_SMOOTH);
            }
        SquadFade(areaEvent, leader->GetAreaEventID() != -1 ? 1.0f : 0.0f, IFading::FADE_SMOOTH);
        if (!open) HudWidgets::Trace("order menu %d", currentMenu);
    } else {
        if (leader && leader->GetOrderOrder() != -1) {
            const int order = leader->GetOrderOrder();
            // GetOrderAgents is already 0 in this branch, so the agents are taken from the copy.
            const int agents = leader->GetOrderAgentCopy();
            const int status = leader->GetOrderStatus(order);
            MathLib::Vec3f colour = kSquadWhite;
            if (status == 1)
                colour = agents == 1 ? GetAgentColour(0) : agents == 2 ? GetAgentColour(1) : kSquadWhite;
            else if (status == 0 || status == 2)
                colour = kSquadGrey;
            highlighted = SquadTextSlotOfOrder(order);
            // Clearing the order and the copy makes this block run once per order. It has to come
            // after both have been read.
            leader->SetOrderOrder(-1);
            leader->SetOrderAgentCopy(0);
            currentMenu = leader->GetAimContext();
            if (currentMenu >= 0 && currentMenu <= 8 && highlighted != -1 && menus[currentMenu][highlighted]) {
                menus[currentMenu][highlighted]->SetColour(colour);
                menus[currentMenu][highlighted]->SetIntensity(1.0f, IFading::FADE_IMMEDIATE);
                HudWidgets::Trace("order word flashed (menu %d, slot %d)", currentMenu, highlighted);
            }
        }
        for (int m = 0; m < 9; ++m)
            for (int s = 0; s < 4; ++s) {
                // The word given out last stays lit on later updates too, until an open menu
                // resets highlighted. Without that, the next update would replace its flash with a
                // smooth fade.
                const bool lit = m == currentMenu && s == highlighted;
                SquadFade(menus[m][s], 0.0f, lit ? IFading::FADE_FLASH_HIGH : IFading::FADE_SMOOTH);
            }
        SquadFade(areaEvent, 0.0f, IFading::FADE_SMOOTH);
        if (open) HudWidgets::Trace("order menu closed");
    }
    // Set last, because the trace tests above compare with the state of the previous update.
    open = isOpen;
    layout->Update(dt);
}

void HudOrdersSelect::PreRender(const Box& box) {
    if (leader && leader->EquipmentSelecting) return;
    layout->PreRender(box);
}

// ---------------------------------------------------------------- enter and clear

HudEnterClear::HudEnterClear(ENTITYVEXAMainPlayer* leader) : leader(leader) {
    const char* names[3] = {"Hud\\autogen\\blend_alpha\\enterclear1.shader",
                            "Hud\\autogen\\blend_alpha\\enterclear2.shader",
                            "Hud\\autogen\\blend_alpha\\enterclear3.shader"};
    images = Hud::IMulti::Create(names, 3);
}

void HudEnterClear::Update(float dt) {
    // The debug outlines of the agents' stack positions need the world's
    // "AgentWaitForPlayer" option, which does not exist yet.
    const int n = leader ? leader->GetEnterClearCount() : 0;
    visible = n >= 1 && n <= 3;
    // A count of 3 shows the first image, 2 the second and 1 the third. Other counts keep the old
    // variant and clear visible.
    if (visible) images->SetVariant(3 - n);
    if (n != shownCount) {
        HudWidgets::Trace("enter and clear %d", visible ? n : 0);
        shownCount = n;
    }
    images->Update(dt);
}

// ---------------------------------------------------------------- operate bars

IElement* CreateOperateBarLayout(const MathLib::Vec3f& colour, IFading*& inner, IFading*& outer,
                                 ISprite*& innerSprite) {
    // The pointers handed back refer to parts of the returned tree, so the caller can drive the
    // bars without searching it.
    innerSprite = ISprite::Create("HUD\\autogen\\blend_add\\TimerBar-Inside.shader");
    inner = IFading::Create(innerSprite, 1.0f, kSquadWhite, 1.0f);
    outer = IFading::Create(ISprite::Create("HUD\\autogen\\blend_add\\TimerBar.shader"), 1.0f, kSquadWhite, 1.0f);
    for (IFading* f : {inner, outer}) {
        f->SetColour(colour);
        f->SetIntensity(0.0f, IFading::FADE_IMMEDIATE);
    }
    IElement* bars = IFrame::CreateFrontBack(Hud::IMarginer::Create(inner, 2, 0, 2, 0), outer);
    return IElement::CreateScale(1.1f, IFrame::CreateOutsideTop(IFrame::CreateCenterHorizontal(bars)));
}

HudAgentOperateTimer::HudAgentOperateTimer(ENTITYVEXAMainPlayer* leader, AGENT role) : leader(leader), role(role) {
    layout = CreateOperateBarLayout(GetAgentColour(role), inner, outer, innerSprite);
    // Read once as the width of a full bar, since Update keeps changing the sprite's drawn width.
    fullWidth = innerSprite->GetNaturalSize().x;
}

void HudAgentOperateTimer::Update(float dt) {
    const int id = leader ? leader->GetAgentOperateID(role) : -1;
    // The same id means the operation goes on; a different one restarts the clock and reads a new
    // total.
    if (id == operationId) {
        elapsed += dt;
    } else {
        elapsed = 0.0f;
        operationId = id;
        total = leader ? leader->GetAgentOperateTime(role) : 0.0f;
        // A total of 0 or less counts as no operation.
        if (total > 0.0f) {
            inner->SetIntensity(0.6f, IFading::FADE_SMOOTH);
            outer->SetIntensity(0.6f, IFading::FADE_SMOOTH);
        } else {
            // If the leader still reports an id, the next update sees it as new and asks for the
            // time again, until the total is above 0.
            operationId = -1;
        }
    }
    // A total of 0 also ends here at once, as 0 <= 0, so the bars go dark when there is nothing to
    // time.
    if (total <= elapsed) {
        inner->SetIntensity(0.0f, IFading::FADE_FLASH_HIGH);
        outer->SetIntensity(0.0f, IFading::FADE_FLASH_HIGH);
    }
    innerSprite->SetSize(MathLib::Vec2f{HudOperateBarWidth(fullWidth, elapsed, total), innerSprite->GetSize().y});
    layout->Update(dt);
}

void HudAgentOperateTimer::PreRender(const Box& box) {
    Box b;
    // The bar is drawn in the box found for the agent's entity, not in the one passed in, and is
    // left out when no such box is found.
    if (leader && HudBoxOverEntity(leader, leader->GetAgentEntityID(role), box, b)) layout->PreRender(b);
}
