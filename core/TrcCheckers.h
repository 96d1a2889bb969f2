// The console-requirement checkers: a player's pad pulled out, too many
// multitaps, the disc tray open. The frame loop runs the world only while
// every checker in the list is satisfied; the game's menu renderer draws the
// message of each checker that is not.
#pragma once

#include <vector>

#include "Components/EntityLibs/EntityMemory.h"

class ITrcChecker {
public:
    virtual ~ITrcChecker() {}
    virtual bool IsOk() = 0;
    virtual void Run() = 0;
    virtual void Render() = 0;
};

class ControllerDisconnectedChecker : public ITrcChecker {
public:
    static constexpr int kSlots = 4;
    static constexpr unsigned kMessage = 0x9737b12b;

    bool IsOk() override;
    void Run() override;
    void Render() override;

    // The port label of a slot's port: the socket digit, then the multitap
    // letter when a multitap is connected; "-" for a slot with no port.
    static void PortLabel(int port, bool multitap, char16_t* label);
    // The port a slot without one is asked to plug its pad into: the first
    // controller socket (with a multitap: the first multitap socket, then the
    // second controller socket) that no slot holds (`ports`, a slot's port or
    // 255) and that is not in `taken` (bit p: already named to another
    // slot); -1 when every one is held.
    static int PortForMissingPad(const unsigned char (&ports)[8], bool multitap, unsigned taken);

    unsigned char padReady[kSlots] = {1, 1, 1, 1};
};

class TwoMultitapsChecker : public ITrcChecker {
public:
    static constexpr unsigned kMessage = 0x7b2c3ee6;
    bool IsOk() override;
    void Run() override {}
    void Render() override;
};

class CdDriveOpenChecker : public ITrcChecker {
public:
    static constexpr unsigned kMessage = 0xa60a6dc4;
    static constexpr float kPollSeconds = 0.5f;

    bool IsOk() override;
    void Run() override;
    void Render() override;
    // Completion of the tray request: status not 0 means open.
    static void Callback(unsigned int status, void* context);

    EntityTime lastRequest;
    static unsigned char trayOpen;
    static unsigned char requestPending;
};

// Runs, tests and renders the checkers of its list in list order: the
// controller, the multitap and the tray checker.
class AllChecker : public ITrcChecker {
public:
    bool IsOk() override;
    void Run() override;
    void Render() override;
    // The checker list (tests may replace it; ResetList restores the three).
    static std::vector<ITrcChecker*>& List();
    static void ResetList();
};

extern ControllerDisconnectedChecker gControllerDisconnectedChecker;
extern TwoMultitapsChecker gTwoMultitapsChecker;
extern CdDriveOpenChecker gCdDriveOpenChecker;
extern AllChecker gAllTrcCheckers;

// Renders every checker of the list (called by the game's menu renderer).
void TrcMessageRenderCallback();
// Darkens the whole screen.
void QuickDrawDarkBackground();
