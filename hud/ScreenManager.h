// The screen layer: dialogs (heads-up displays and overlays) on a master
// stack and up to four screen stacks, run once a frame by the world's
// screen manager; each view draws the dialog attached to it.
#pragma once

class CameraModel;
struct Input;
class ScreenStack;

// A dialog; a scene view's HUD is one.
class BasicDialog {
public:
    // Clears the stack that last added this dialog (which exits, and may
    // delete, this dialog too); nothing when no stack has added it.
    virtual void ClearMyStack();
    virtual ~BasicDialog() {}
    virtual void Init() = 0;
    // 1: the stack deletes the dialog when it is cleared.
    virtual int DeleteMe() = 0;
    // One frame; input is null when the dialog does not have the input.
    virtual void Run(float dt, const Input* input) = 0;
    virtual int Enter() = 0;
    virtual int Exit() = 0;
    // Around the overlay pass of the view that shows it.
    virtual void PreRender(CameraModel* camera) { (void)camera; }
    virtual void PostRender() {}

    ScreenStack* owningStack = nullptr;
    int hasInput = 1;
    int secondFlag = 1;
};

// At most 16 dialogs, run in order.
class ScreenStack {
public:
    static constexpr int kMaxDialogs = 16;
    ScreenStack();
    ~ScreenStack();
    ScreenStack(const ScreenStack&) = delete;
    ScreenStack& operator=(const ScreenStack&) = delete;

    // Appends the dialog (a 17th is refused with a message).
    void Add(BasicDialog* dialog);
    // Removes every entry of the dialog, keeping the others' order.
    void Remove(BasicDialog* dialog);
    // Exits every dialog and deletes those whose DeleteMe is 1.
    void Clear();
    // Runs the dialogs with the frame time and the world's input record of
    // the stack's player (player 0 for the master stack); the rectangle is
    // the stack's share of the display.
    void Run(float dt, float x, float y, float width, float height);

    int GetCount() const { return count; }
    BasicDialog* GetDialog(int i) const { return i >= 0 && i < count ? dialogs[i] : nullptr; }
    int inputIndex = -1;
    // The stack's name on the hud trace ("master", "stack 0" ...).
    const char* name = "stack";

private:
    BasicDialog* dialogs[kMaxDialogs];
    int count = 0;
};

// A prepared set of dialogs that replaces a stack's content at the start of
// the next frame.
class ScreenWindow {
public:
    virtual ~ScreenWindow() {}
    virtual int GetNumDialogs() = 0;
    virtual BasicDialog* GetDialog(int index) = 0;
};

class ScreenManager {
public:
    static constexpr int kNumScreenStacks = 4;
    ScreenManager();
    ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    void ClearMasterStack();
    void ClearScreenStacks();
    // -1 the master stack; an index not in use does nothing.
    void ClearScreenStack(int index);
    void SetNumScreenStacks(int count);
    // -1 the master stack, 0-3 the screen stacks; other indices are ignored.
    void AddToScreenStack(BasicDialog* dialog, int index);
    void RemoveFromScreenStack(BasicDialog* dialog, int index);
    void SetDisplaySize(float width, float height);
    // Enters pending windows, then runs the master stack and the screen
    // stacks in use over their shares of the display.
    void Run(float dt);
    void EnterPendingWindow();
    void EnterPendingWindow(int index);
    // Posts a window for the next frame: -1 the master slot (its dialogs go
    // to screen stack 0), 0-3 a screen stack's slot. The manager never
    // deletes a window.
    void SetPendingWindow(ScreenWindow* window, int index);

    int GetNumScreenStacks() const { return numScreenStacks; }
    // -1 the master stack; null outside -1..3.
    const ScreenStack* GetStack(int index) const;
    float GetDisplayWidth() const { return width; }
    float GetDisplayHeight() const { return height; }

private:
    ScreenStack* Stack(int index);

    ScreenStack master;
    ScreenStack stacks[kNumScreenStacks];
    int numScreenStacks = 0;
    float width = 640.0f;
    float height = 480.0f;
    ScreenWindow* pendingMaster = nullptr;
    ScreenWindow* pendingScreen[kNumScreenStacks] = {};
};
