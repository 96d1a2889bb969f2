// The screen layer's stacks and manager.
#include "hud/ScreenManager.h"

#include <cstdio>

#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"
#include "world/World.h"
#include "platform/host/GameWarnings.h"

namespace {

bool HudTrace() {
    return platform::TraceOn("hud");
}

} // namespace

void BasicDialog::ClearMyStack() {
    // Clear may delete this very dialog, so nothing may touch the object after this call.
    if (owningStack) owningStack->Clear();
}

// ---- ScreenStack ---------------------------------------------------------------------

ScreenStack::ScreenStack() {
    for (BasicDialog*& d : dialogs) d = nullptr;
}

ScreenStack::~ScreenStack() {
    Clear();
}

// A null dialog is accepted and takes up a slot; Run and Clear skip it. Enter is not called here.
// A refused dialog keeps the owningStack it had.
void ScreenStack::Add(BasicDialog* dialog) {
    if (count >= kMaxDialogs) {
        platform::ReportToUser(platform::LineKind::Warning, "hud: %s is full (%d dialogs); a dialog is not added\n",
                               name, kMaxDialogs);
        return;
    }
    if (dialog) dialog->owningStack = this;
    dialogs[count++] = dialog;
    if (HudTrace()) scePrintf("hud: dialog added to %s (%d)\n", name, count);
}

// Closes the gaps in place and neither exits nor deletes the dialog, which is left to the caller.
// Removing A from A, B, A, C leaves B, C and a count of 2.
void ScreenStack::Remove(BasicDialog* dialog) {
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (dialogs[i] != dialog) dialogs[kept++] = dialogs[i];
    const bool removed = kept != count;
    for (int i = kept; i < kMaxDialogs; ++i) dialogs[i] = nullptr;
    count = kept;
    if (removed && HudTrace()) scePrintf("hud: dialog removed from %s (%d)\n", name, count);
}

void ScreenStack::Clear() {
    const bool had = count > 0;
    // A dialog's Exit may change the stack: the count is read afresh.
    for (int i = 0; i < count; ++i) {
        BasicDialog* d = dialogs[i];
        // The slot is emptied before Exit, so a Clear or Remove made from inside Exit cannot reach
        // this dialog a second time. DeleteMe is asked after Exit, and a dialog added during Exit
        // is cleared by this same loop.
        dialogs[i] = nullptr;
        if (!d) continue;
        d->Exit();
        if (d->DeleteMe() == 1) delete d;
    }
    count = 0;
    if (had && HudTrace()) scePrintf("hud: %s cleared\n", name);
}

// The rectangle is ignored here. The count is read afresh each pass, so a dialog that clears the
// stack from its Run ends the loop, and the dialog is not touched after its Run returns.
void ScreenStack::Run(float dt, float, float, float, float) {
    const Input* input = theWorld ? theWorld->GetInput(inputIndex == -1 ? 0 : inputIndex) : nullptr;
    for (int i = 0; i < count; ++i) {
        BasicDialog* d = dialogs[i];
        if (d) d->Run(dt, d->hasInput ? input : nullptr);
    }
}

// ---- ScreenManager -------------------------------------------------------------------

ScreenManager::ScreenManager() {
    static const char* const kNames[kNumScreenStacks] = {"stack 0", "stack 1", "stack 2", "stack 3"};
    master.inputIndex = -1;
    master.name = "the master stack";
    for (int i = 0; i < kNumScreenStacks; ++i) {
        stacks[i].inputIndex = i;
        stacks[i].name = kNames[i];
    }
}

// Clears the master and the stacks in use; a screen stack not in use is emptied by its own
// destructor.
ScreenManager::~ScreenManager() {
    ClearMasterStack();
    ClearScreenStacks();
}

// Answers any of the four screen stacks, in use or not. A dialog added to an idle stack is
// therefore held but not run until the number of stacks covers it.
ScreenStack* ScreenManager::Stack(int index) {
    if (index == -1) return &master;
    if (index < 0 || index >= kNumScreenStacks) return nullptr;
    return &stacks[index];
}

const ScreenStack* ScreenManager::GetStack(int index) const {
    return const_cast<ScreenManager*>(this)->Stack(index);
}

void ScreenManager::ClearMasterStack() {
    master.Clear();
}

void ScreenManager::ClearScreenStacks() {
    // A number above four set earlier clears the four there are.
    const int n = numScreenStacks < kNumScreenStacks ? numScreenStacks : kNumScreenStacks;
    for (int i = 0; i < n; ++i) stacks[i].Clear();
    if (numScreenStacks > 0 && HudTrace()) scePrintf("hud: screen stacks cleared (%d in use)\n", numScreenStacks);
    // With the number at 0 only the master stack runs until SetNumScreenStacks is called.
    numScreenStacks = 0;
}

void ScreenManager::ClearScreenStack(int index) {
    if (index == -1) {
        master.Clear();
        return;
    }
    if (index < 0 || index >= numScreenStacks || index >= kNumScreenStacks) return;
    stacks[index].Clear();
}

void ScreenManager::SetNumScreenStacks(int count) {
    // Must come before the assignment: it clears by the old number and then sets it to 0.
    ClearScreenStacks();
    numScreenStacks = count;
    if (HudTrace()) scePrintf("hud: %d screen stack%s\n", count, count == 1 ? "" : "s");
}

void ScreenManager::AddToScreenStack(BasicDialog* dialog, int index) {
    if (ScreenStack* s = Stack(index)) s->Add(dialog);
}

void ScreenManager::RemoveFromScreenStack(BasicDialog* dialog, int index) {
    if (ScreenStack* s = Stack(index)) s->Remove(dialog);
}

void ScreenManager::SetDisplaySize(float w, float h) {
    width = w;
    height = h;
}

// A second window posted to the same slot before the next frame replaces the first.
void ScreenManager::SetPendingWindow(ScreenWindow* window, int index) {
    if (index == -1)
        pendingMaster = window;
    else if (index >= 0 && index < kNumScreenStacks)
        pendingScreen[index] = window;
}

void ScreenManager::EnterPendingWindow() {
    ScreenWindow* window = pendingMaster;
    if (!window) return;
    // Clears the screen stacks in use and leaves one, so a master window replaces the content of
    // every view in use.
    SetNumScreenStacks(1);
    for (int i = 0; i < window->GetNumDialogs(); ++i)
        if (BasicDialog* d = window->GetDialog(i)) stacks[0].Add(d);
    pendingMaster = nullptr;
}

void ScreenManager::EnterPendingWindow(int index) {
    if (index < 0 || index >= kNumScreenStacks) return;
    ScreenWindow* window = pendingScreen[index];
    if (!window) return;
    ClearScreenStack(index);
    for (int i = 0; i < window->GetNumDialogs(); ++i)
        if (BasicDialog* d = window->GetDialog(i)) stacks[index].Add(d);
    pendingScreen[index] = nullptr;
}

void ScreenManager::Run(float dt) {
    // The master window goes first, so a window also pending for stack 0 clears the dialogs just
    // entered and takes their place.
    EnterPendingWindow();
    for (int i = 0; i < kNumScreenStacks; ++i) EnterPendingWindow(i);
    const float w = width, h = height;
    master.Run(dt, 0.0f, 0.0f, w, h);
    // Two stacks share the display side by side; three or four get quarters. At 640 by 480 stack 3
    // starts at (320, 240) and is 320 by 240, and with three stacks that quarter stays empty. Any
    // other number runs no screen stack.
    switch (numScreenStacks) {
    case 1:
        stacks[0].Run(dt, 0.0f, 0.0f, w, h);
        break;
    case 2:
        stacks[0].Run(dt, 0.0f, 0.0f, w / 2, h);
        stacks[1].Run(dt, w / 2, 0.0f, w / 2, h);
        break;
    case 3:
    case 4:
        stacks[0].Run(dt, 0.0f, 0.0f, w / 2, h / 2);
        stacks[1].Run(dt, w / 2, 0.0f, w / 2, h / 2);
        stacks[2].Run(dt, 0.0f, h / 2, w / 2, h / 2);
        if (numScreenStacks == 4) stacks[3].Run(dt, w / 2, h / 2, w / 2, h / 2);
        break;
    default:
        break;
    }
}
