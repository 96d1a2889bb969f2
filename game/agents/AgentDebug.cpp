// The agents' development aids, drawn only while the world's debug switches
// are on: a text panel per agent, its queue, its path, target, combat point
// and body rays as world lines, a text log, and the animation test mode in
// which the first pad steps through every action of every map.
#include <cstdio>

#include "core/Input.h"
#include "game/agents/BrondelAgent.h"
#include "game/ai/CombatPointManager.h"
#include "game/ai/Path.h"
#include "world/World.h"
#include "world/WorldMapInfoNode.h"

using MathLib::Vec3f;

namespace {
// The world's debug switches the agents read (our numbering).
enum : int { kAgentSwitchAnimTest = 1, kAgentSwitchInfo = 2, kAgentSwitchLog = 3, kAgentSwitchTarget = 4 };

// Without a world every switch reads as off. The index is used unchecked, so it must lie within
// the world's table.
bool AgentSwitch(int n) {
    return theWorld && theWorld->debugSwitches[n];
}

// The developer menu's agent drawing switches (combat point, path).
bool AgentDrawSwitch(int n) {
    return theWorld && theWorld->renderDebugSwitches[n];
}

// A value outside the table is printed as a number. The info lines pass a null table with count 0
// to get just that. The result may point into the caller's buffer, so two names used in one print
// need two buffers.
const char* AgentName(const char* const* table, int count, int value, char* buffer, size_t size) {
    if (value >= 0 && value < count) return table[value];
    std::snprintf(buffer, size, "%d", value);
    return buffer;
}
} // namespace

// The test mode begins paused, at action 0 of the first map in kMapOrder and without an overlay.
void BrondelAgent::InitDebugAnims() {
    debugAnimIndex = 0;
    debugAnimPause = 1;
    debugAnimMap = 0;
    debugAnimSecondary = 0;
}

void BrondelAgent::InitDebugAgent() {
    debugLog.clear();
    debugInts[0] = debugInts[1] = 0;
    debugVector = Vec3f{0, 0, 0};
}

void BrondelAgent::ResetDebugAgent() {
    InitDebugAgent();
}

int BrondelAgent::IsDebugAnimsMode() const {
    return AgentSwitch(kAgentSwitchAnimTest) ? 1 : 0;
}

const char* BrondelAgent::DebugAgentActionEventType(int type) {
    return AgentActionTypeName(type);
}

// The table follows the numeric order of the states, so a state inserted in the enumeration needs
// its letter at the same place. Out of range gives null, which DebugAgentInfoLines replaces with
// the number.
const char* BrondelAgent::DebugAgentActionEventState(int state) {
    static const char* const kStates[] = {"S", "R", "P", "Re", "I"};
    return state >= 0 && state < 5 ? kStates[state] : nullptr;
}

const char* BrondelAgent::DebugAgentAnimPlayState(int state) {
    static const char* const kStates[] = {"ready", "start", "play", "stop", "loop"};
    return state >= 0 && state < 5 ? kStates[state] : nullptr;
}

const char* BrondelAgent::DebugAgentActionText(int action) {
    // Entry 0 is null and the check starts at 1, so action 0 appears as a plain number in the
    // panel.
    static const char* const kActions[] = {nullptr, "fallin", "hold", "move", "cover", "operate",
                                           "enterclear", "targeting", "open", "restrain"};
    return action >= 1 && action <= 9 ? kActions[action] : nullptr;
}

const char* BrondelAgent::DebugAgentTargetShootMode(int mode) {
    static const char* const kModes[] = {"n", "a", "d"};
    return mode >= 0 && mode < 3 ? kModes[mode] : nullptr;
}

// Only the tech agent writes to the log. Once it holds 101 lines, the next text empties it first,
// so it stays bounded and starts again from the top.
void BrondelAgent::DebugAgentAddInfo2(const char* text) {
    if (agentIndex != AGENT_TECH || !text) return;
    if (debugLog.size() > 100) debugLog.clear();
    debugLog.emplace_back(text);
}

std::vector<std::string> BrondelAgent::DebugAgentInfoLines() const {
    std::vector<std::string> lines;
    char b[160], n1[16], n2[16];
    // The lines are all formatted in the one buffer b, and add copies it into the list. Each print
    // must be followed by its add before the next one overwrites the text; snprintf cuts a line
    // off at 159 characters.
    auto add = [&lines, &b] { lines.emplace_back(b); };
    const char* action = DebugAgentActionText(reportedAction);
    std::snprintf(b, sizeof b, "Action: %s %d", action ? action : AgentName(nullptr, 0, reportedAction, n1, sizeof n1),
                  reportedActionID);
    add();
    const char* mode = DebugAgentTargetShootMode(targetShootMode);
    std::snprintf(b, sizeof b, "Mode: %s", mode ? mode : AgentName(nullptr, 0, targetShootMode, n1, sizeof n1));
    add();
    std::snprintf(b, sizeof b, "Targ: %d %d %d %.2f %.2f", targetID, targetConeOnly, targetNearMiss, 0.0, 0.0);
    add();
    std::snprintf(b, sizeof b, "TargOpt: %d %d %d", targetShootMode, targetConeOnly, targetNearMiss);
    add();
    std::snprintf(b, sizeof b, "Weapon: %d %d", weaponSlotActive, GetWeaponType(weaponSlotActive));
    add();
    std::snprintf(b, sizeof b, "Shoot: %.2f", static_cast<double>(shootTime));
    add();
    std::snprintf(b, sizeof b, "Sound: %.2f", static_cast<double>(soundTimer));
    add();
    std::snprintf(b, sizeof b, "Fallin: %.2f %d", static_cast<double>(fallinTimer), useFallinDist);
    add();
    std::snprintf(b, sizeof b, "Combat: %d", combatPoint ? combatPoint->nodeIndex : -1);
    add();
    std::snprintf(b, sizeof b, "Coll: %d", touchingPlayer);
    add();
    std::snprintf(b, sizeof b, "Script: %d", scriptActive);
    add();
    const char* play = DebugAgentAnimPlayState(animPlayState);
    std::snprintf(b, sizeof b, "Debug: %.2f %d %s", static_cast<double>(animPlayTimer), animPlayMain,
                  play ? play : AgentName(nullptr, 0, animPlayState, n2, sizeof n2));
    add();
    std::string flags = "Flags: ";
    static const char* const kFlagLabels[] = {"NCD ", "AC ", "ACC ", "AD ", "AI ", "FI ", "TI "};
    // Label i belongs to the bit 2 << i: the first label to value 2, the last to value 128. Value
    // 1 has no label, so a new label has to keep the order of the bits.
    for (int i = 0; i < 7; ++i)
        if (agentFlags & (2 << i)) flags += kFlagLabels[i];
    lines.push_back(flags);
    // One line per queued event, in queue order: type and state, then the parameter with v1, the
    // step with childPending, and interruptible with pendingInterrupt. Type and state can both
    // fall back to numbers in the same print, hence n1 and n2.
    for (ActionEvent* e : actionQueue) {
        const char* t = DebugAgentActionEventType(e->type);
        const char* s = DebugAgentActionEventState(e->state);
        std::snprintf(b, sizeof b, "%s %s [%d %.1f %.1f %.1f] [%d %d] [%d %d]",
                      t ? t : AgentName(nullptr, 0, e->type, n1, sizeof n1),
                      s ? s : AgentName(nullptr, 0, e->state, n2, sizeof n2), e->parameter,
                      static_cast<double>(e->v1.x), static_cast<double>(e->v1.y), static_cast<double>(e->v1.z),
                      e->step, e->childPending, e->interruptible, e->pendingInterrupt);
        add();
    }
    return lines;
}

void BrondelAgent::DebugAgentProcess() {
    if (!theWorld) return;
    // The sniper's text has its own column and colour, so its panel does not cover that of another
    // agent.
    const float x = agentIndex == AGENT_SNIPER ? 50.0f : 320.0f;
    const unsigned int colour = agentIndex == AGENT_SNIPER ? 0xff3c96ffu : 0xff3cff64u;
    const bool info = AgentSwitch(kAgentSwitchInfo);
    if (info) {
        float y = 60.0f;
        for (const std::string& line : DebugAgentInfoLines()) {
            theWorld->WORLDDrawText(line.c_str(), x, y, 0, 0, colour, 0);
            y += 12.0f;
        }
    }
    // The path, the combat point and the body rays as world lines: all three
    // with the panel, the path and the combat point also on their own.
    if (path && (info || AgentDrawSwitch(BrondelsWorld::kRenderAgentPath))) {
        Vec3f from = MyPos();
        // Starts at the cursor, so only the part of the route still ahead is drawn. The final line
        // runs on to pathGoal; with the route used up, it goes there directly from the agent.
        for (auto it = path->routeCursor; it != path->route.end(); ++it) {
            const Vec3f to = (*it)->GetMyPos();
            World::DrawLine(from, to, colour);
            from = to;
        }
        World::DrawLine(from, pathGoal, colour);
    }
    if (combatPoint && (info || AgentDrawSwitch(BrondelsWorld::kRenderAgentCombatPoint)))
        if (const WorldMapInfoNode* node = combatPoint->Node()) World::DrawLine(MyPos(), node->position, 0xffffff00u);
    // The rays hold results only after an update has filled them. One that hit something is drawn
    // to the hit point, one that did not to its full length.
    if (info && bodyRaysUpdated)
        for (const BodyRay& r : bodyRays) World::DrawLine(r.start, r.hit ? r.hitPoint : r.end, 0xff808080u);
    if (AgentSwitch(kAgentSwitchLog)) {
        float y = 300.0f;
        for (const std::string& line : debugLog) {
            theWorld->WORLDDrawText(line.c_str(), x, y, 0, 0, colour, 0);
            y += 12.0f;
        }
    }
    if (AgentSwitch(kAgentSwitchTarget) && targetID != -1) {
        const Vec3f t = GetEntityPos(targetID);
        // Two crossed lines, each 40 long, centred 200 above the target's position along y.
        World::DrawLine(t + Vec3f{-20, 200, 0}, t + Vec3f{20, 200, 0}, colour);
        World::DrawLine(t + Vec3f{0, 180, 0}, t + Vec3f{0, 220, 0}, colour);
    }
}

void BrondelAgent::StepDebugAnim(int by) {
    // The remainder of a negative number is negative in C++, so the row count is added and the
    // remainder taken again: from 0, a step of -1 gives -1, then the last row.
    debugAnimIndex = ((debugAnimIndex + by) % kAgentAnimRows + kAgentAnimRows) % kAgentAnimRows;
}

void BrondelAgent::DebugAnimsProcess() {
    // Right/left step the action, cross pauses, square steps the map,
    // triangle the overlay (dynamic maps only).
    static const int kMapOrder[4] = {0, 2, 1, 3};
    const Input* input = theWorld ? theWorld->GetInput(0) : nullptr;
    // With no input device the test is false for every button, and the mode goes on showing the
    // current action.
    auto pressed = [input](int b) { return input && (input->buttons[b].flags & 2); };
    if (pressed(Input::BTN_PAD_RIGHT)) StepDebugAnim(1);
    if (pressed(Input::BTN_PAD_LEFT)) StepDebugAnim(-1);
    if (pressed(Input::BTN_A)) debugAnimPause = !debugAnimPause;
    if (pressed(Input::BTN_X)) {
        debugAnimMap = (debugAnimMap + 1) % 4;
        // debugAnimMap is a position in kMapOrder and not a map index: position 1 selects map 2.
        // kMapNames is listed by position as well, so the two tables must change together.
        InitialiseActionMap(AgentAnimMap(kMapOrder[debugAnimMap]), kAgentAnimRows, 0);
        if (RegisteredAnimation* r = GetAnimationRegisterEntry(0)) {
            // Both actions of the old map are cleared, so that the request further down starts the
            // chosen one on the new map.
            r->SetMainAction(-1);
            r->SetSecondaryAction(-1);
        }
    }
    // Map indices from 2 upwards are the dynamic ones, the same numbering that WantedAnimMap
    // builds.
    const bool dynamic = kMapOrder[debugAnimMap] >= 2;
    if (dynamic && pressed(Input::BTN_Y)) debugAnimSecondary = (debugAnimSecondary + 1) % 4;
    if (debugAnimPause)
        ClearAnimFlag(0x404, 0);
    else
        UpdateAnimFlag(0x404, 0);
    // Requested on every call, paused or not, so a stepped index or a new map shows without
    // further bookkeeping. It passes through the agent's own MainActionChange and so updates the
    // crouching state too.
    MainActionChange(debugAnimIndex);
    // Value 0 means no overlay and n stands for overlay action n - 1, so 2 (auto fire) requests
    // action 1. It is requested again whenever the last one is complete, which makes it repeat.
    if (dynamic && debugAnimSecondary > 0 && SecondaryActionComplete(0)) SetSecondaryAction(debugAnimSecondary - 1, 0);
    if (theWorld) {
        static const char* const kMapNames[4] = {"stealth single", "dynamic single", "stealth double",
                                                 "dynamic double"};
        static const char* const kSecondary[4] = {"none", "single fire", "auto fire", "shotgun fire"};
        char line[128];
        std::snprintf(line, sizeof line, "%s: %s (%s)", kMapNames[debugAnimMap], DebugAnimName(debugAnimIndex),
                      kSecondary[debugAnimSecondary]);
        theWorld->WORLDDrawText(line, agentIndex == AGENT_SNIPER ? 50.0f : 320.0f, 40.0f, 0, 0, 0xffffffffu, 0);
    }
}
