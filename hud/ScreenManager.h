// The world's screen manager: a master stack and numbered screen stacks of
// dialogs, run once a frame.
#pragma once

#include <vector>

class CameraModel;

// A dialog; a scene view's HUD is one.
class BasicDialog {
public:
    virtual ~BasicDialog() {}
    virtual void Run(float dt) { (void)dt; }
    // Around the overlay pass of the view that shows it.
    virtual void PreRender(CameraModel* camera) { (void)camera; }
    virtual void PostRender() {}
};

class ScreenManager {
public:
    ScreenManager();
    ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    void ClearMasterStack();
    void ClearScreenStacks();
    void SetNumScreenStacks(int count);
    // Stacks outside 0 to count - 1 are ignored; a dialog is on a stack once.
    void AddToScreenStack(BasicDialog* dialog, int stack);
    void RemoveFromScreenStack(BasicDialog* dialog, int stack);
    void SetDisplaySize(float width, float height);
    // One frame of every dialog on the stacks, in stack order.
    void Run(float dt);

    int GetNumScreenStacks() const { return static_cast<int>(stacks.size()); }
    const std::vector<BasicDialog*>& GetStack(int stack) const;
    float GetDisplayWidth() const { return width; }
    float GetDisplayHeight() const { return height; }

private:
    std::vector<BasicDialog*> master;
    std::vector<std::vector<BasicDialog*>> stacks;
    float width = 0.0f;
    float height = 0.0f;
};
