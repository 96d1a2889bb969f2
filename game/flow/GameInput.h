// Per-player, edge-triggered menu buttons for the in-game states. Once a
// frame Run reads every logical control of every registered player through
// the world's control read and keeps, per control, whether a new press is
// waiting; IsPressed(player, button) reports a waiting press of one of the
// eight menu buttons once and consumes it. The two stick axes go through
// trackers with a 0.2 hysteresis band and an auto-repeat (0.3 s, then every
// 0.1 s); the direction they produce is recorded in control states 4-7,
// which no menu button reads (menus are driven by the direction buttons).
// Until a player has registered, the game's slot 0 is watched (the console
// checks ask it for the first pad's confirmation).
#pragma once

class Game;

class IGameInput {
public:
    virtual ~IGameInput() {}
    virtual void Open(Game* game) = 0;
    virtual void Close() = 0;
    virtual void Run() = 0;
    virtual bool IsPressed(int player, int button) = 0;
    // The one GameInput, built on the first call (or the stand-in a test
    // installed).
    static IGameInput* Instance();
    // Tests: answers `input` from Instance() until called with null;
    // returns the stand-in it replaces.
    static IGameInput* ReplaceInstance(IGameInput* input);
};

class GameInput : public IGameInput {
public:
    static constexpr int kPlayers = 4;
    static constexpr int kControls = 40;
    static constexpr int kButtons = 8;
    // Logical controls of the stick axes and the repeat timing.
    static constexpr int kStickHorizontal = 20;
    static constexpr int kStickVertical = 21;
    static constexpr float kRepeatDelay = 0.3f;
    static constexpr float kRepeatStep = 0.1f;

    struct ControlState {
        unsigned char armed = 0;   // seen released since its last press
        unsigned char pressed = 0; // a press waits to be consumed
    };
    struct StickTracker {
        unsigned char deflected = 0;
        float level = 0.0f;
        float band = 0.2f;
    };
    enum StickResult : int { kReleased = 0, kJustDeflected, kHeld, kJustReleased };

    void Open(Game* game) override { open = game; }
    void Close() override { open = nullptr; }
    void Run() override;
    bool IsPressed(int player, int button) override;

    // One step of a tracker with |value| (the hysteresis of the sticks).
    static StickResult Track(StickTracker& tracker, float magnitude);
    // The logical controls that press a menu button (-1 ends the list).
    static const int kButtonControls[kButtons][3];

    Game* GetOpenGame() const { return open; }
    const ControlState& Control(int player, int control) const { return controls[player][control]; }
    float RepeatTimer(int player, int axis) const { return repeat[player][axis]; }

protected:
    // The control read and the frame time; the world's by default.
    virtual float ReadControl(int player, int control, int mode);
    virtual float FrameTime();

private:
    Game* open = nullptr;
    ControlState controls[kPlayers][kControls];
    StickTracker sticks[kPlayers][2];
    float repeat[kPlayers][2] = {};
};
