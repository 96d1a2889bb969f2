/*
 * Turns the world's raw control readings into one-shot presses that menus can consume. Run samples
 * the controls into armed/pressed pairs, and Track plus the repeat timers add stick directions on
 * top. IsPressed later takes a press out of the same pairs. Both do nothing useful while no game
 * is open, so Open has to come first and Run has to precede the queries of a frame.
 */
#include "game/flow/GameInput.h"

#include <cmath>

#include "game/flow/Game.h"
#include "world/World.h"

// Control 31 stands in rows 0 and 3, so a single press of it goes to whichever of those two
// buttons is asked about first.
const int GameInput::kButtonControls[kButtons][3] = {
    {24, 31, -1}, {27, -1, -1}, {26, -1, -1}, {31, -1, -1},
    {32, -1, -1}, {33, -1, -1}, {34, -1, -1}, {35, -1, -1},
};

namespace {
IGameInput* gInputStandIn = nullptr;
}

IGameInput* IGameInput::Instance() {
    static GameInput input;
    return gInputStandIn ? gInputStandIn : &input;
}

IGameInput* IGameInput::ReplaceInstance(IGameInput* input) {
    IGameInput* previous = gInputStandIn;
    // The pointer is stored without taking ownership; passing the returned value back later
    // restores the previous state.
    gInputStandIn = input;
    return previous;
}

float GameInput::ReadControl(int player, int control, int mode) {
    // Without a world a control reads 0, which Run treats as released.
    return theWorld ? theWorld->WORLDControlRead(player, control, mode) : 0.0f;
}

float GameInput::FrameTime() {
    return theWorld ? theWorld->frameStep : 0.0f;
}

GameInput::StickResult GameInput::Track(StickTracker& t, float a) {
    if (!t.deflected) {
        // While released, level follows the lowest magnitude seen, and the stick must rise more
        // than band above it. From level 0, 0.25 deflects; a push to 0.9 raises level to 0.9, and
        // falling to 0.65 (below 0.7) releases.
        if (a > t.level + t.band && a >= 0.0001f) {
            t.deflected = 1;
            t.level = a;
            return kJustDeflected;
        }
        if (a < t.level || a < 0.0001f) t.level = a;
        return kReleased;
    }
    if (a < t.level - t.band && a <= 0.9999f) {
        t.deflected = 0;
        t.level = a;
        return kJustReleased;
    }
    if (a > t.level || a > 0.9999f) t.level = a;
    return kHeld;
}

void GameInput::Run() {
    if (!open) return;
    // Until a player has registered the game watches slot 0 (its console
    // checks wait for the first pad's confirmation).
    const int count = open->GetPlayerCount() == 0 ? 1 : open->GetPlayerCount();
    for (int p = 0; p < count && p < kPlayers; ++p) {
        if (open->GetPlayerID(p) == -1) continue;
        // 1. One press per push of each control.
        for (int c = 0; c < kControls; ++c) {
            ControlState& s = controls[p][c];
            if (ReadControl(p, c, 0) == 0.0f) {
                s.pressed = 0;
                // Controls start unarmed, so one already held when watching begins gives no press
                // until it has been seen released.
                s.armed = 1;
            } else if (s.armed) {
                s.pressed = 1;
                s.armed = 0;
            }
            // Held and not armed: one press per push; a press nobody has
            // asked for yet keeps waiting until the control is released.
        }
        // 2-3. The stick axes, with their repeat steps.
        const int axisControl[2] = {kStickHorizontal, kStickVertical};
        bool deflectedNow[2] = {}, stepped[2] = {};
        float value[2] = {};
        for (int axis = 0; axis < 2; ++axis) {
            value[axis] = ReadControl(p, axisControl[axis], 3);
            const StickResult r = Track(sticks[p][axis], std::fabs(value[axis]));
            deflectedNow[axis] = r == kJustDeflected;
            // Any result but kHeld restarts the timer, so the delay counts from the frame after
            // the deflection.
            if (r != kHeld) {
                repeat[p][axis] = 0.0f;
                continue;
            }
            repeat[p][axis] += FrameTime();
            // A timer at 0.31 steps and drops to 0.21, so later steps come about 0.1 s apart. A
            // long frame may loop several times but still yields one step.
            while (repeat[p][axis] > kRepeatDelay) {
                repeat[p][axis] -= kRepeatStep;
                stepped[axis] = true;
            }
        }
        // 4. At most one direction a frame: vertical +, vertical -,
        // horizontal -, horizontal + (a value of 0 counts as positive).
        const bool vPos = (deflectedNow[1] && value[1] > 0.0f) || (stepped[1] && value[1] >= 0.0f);
        const bool vNeg = (deflectedNow[1] && value[1] < 0.0f) || (stepped[1] && value[1] < 0.0f);
        const bool hNeg = (deflectedNow[0] && value[0] < 0.0f) || (stepped[0] && value[0] < 0.0f);
        const bool hPos = (deflectedNow[0] && value[0] > 0.0f) || (stepped[0] && value[0] >= 0.0f);
        const int direction = vPos ? 4 : vNeg ? 5 : hNeg ? 6 : hPos ? 7 : -1;
        if (direction >= 0) {
            controls[p][direction].armed = 0;
            controls[p][direction].pressed = 1;
        }
    }
}

bool GameInput::IsPressed(int player, int button) {
    if (!open || player < 0 || player >= kPlayers || button < 0 || button >= kButtons) return false;
    if (open->GetPlayerID(player) == -1) return false;
    bool found = false;
    // The loop goes on after a hit, so two controls of one button pressed together count as one
    // press.
    for (int c : kButtonControls[button]) {
        if (c < 0) break;
        ControlState& s = controls[player][c];
        if (!s.pressed) continue;
        found = true;
        s.pressed = 0;
        s.armed = 0;
    }
    return found;
}
