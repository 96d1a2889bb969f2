#include "hud/ScreenManager.h"

#include <algorithm>

ScreenManager::ScreenManager() = default;
ScreenManager::~ScreenManager() = default;

void ScreenManager::ClearMasterStack() {
    master.clear();
}

void ScreenManager::ClearScreenStacks() {
    for (auto& s : stacks) s.clear();
}

void ScreenManager::SetNumScreenStacks(int count) {
    stacks.resize(static_cast<size_t>(std::max(count, 0)));
}

void ScreenManager::AddToScreenStack(BasicDialog* dialog, int stack) {
    if (!dialog || stack < 0 || stack >= GetNumScreenStacks()) return;
    auto& s = stacks[static_cast<size_t>(stack)];
    if (std::find(s.begin(), s.end(), dialog) == s.end()) s.push_back(dialog);
}

void ScreenManager::RemoveFromScreenStack(BasicDialog* dialog, int stack) {
    if (stack < 0 || stack >= GetNumScreenStacks()) return;
    auto& s = stacks[static_cast<size_t>(stack)];
    s.erase(std::remove(s.begin(), s.end(), dialog), s.end());
}

void ScreenManager::SetDisplaySize(float w, float h) {
    width = w;
    height = h;
}

void ScreenManager::Run(float dt) {
    // A dialog may take itself off its stack while it runs: run a copy.
    for (BasicDialog* d : std::vector<BasicDialog*>(master)) d->Run(dt);
    for (size_t i = 0; i < stacks.size(); ++i)
        for (BasicDialog* d : std::vector<BasicDialog*>(stacks[i])) d->Run(dt);
}

const std::vector<BasicDialog*>& ScreenManager::GetStack(int stack) const {
    static const std::vector<BasicDialog*> none;
    return stack >= 0 && stack < GetNumScreenStacks() ? stacks[static_cast<size_t>(stack)] : none;
}
