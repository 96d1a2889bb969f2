// The console-requirement checkers.
#include "core/TrcCheckers.h"

#include <algorithm>
#include <iterator>

#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/Quads.h"
#include "Vorn/Vorn.h"
#include "core/CDArbiter.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "game/flow/Game.h"
#include "hud/UniCode.h"

ControllerDisconnectedChecker gControllerDisconnectedChecker;
TwoMultitapsChecker gTwoMultitapsChecker;
CdDriveOpenChecker gCdDriveOpenChecker;
AllChecker gAllTrcCheckers;

unsigned char CdDriveOpenChecker::trayOpen = 0;
unsigned char CdDriveOpenChecker::requestPending = 0;

namespace {

constexpr int kMessageFlags = 0x12;

// Prints one checker message the way every checker does. The printer keeps
// whatever colours the last text drawn left (a page's black or faded ones
// would leave the message unreadable on its veil): the message is white over
// its black shadow, and the colours are handed back as they were.
void PrintMessage(unsigned id, int x, int y) {
    if (!pUniCode) return;
    unsigned int saved[4];
    std::copy(std::begin(pUniCode->colours), std::end(pUniCode->colours), saved);
    pUniCode->SetFont(2);
    pUniCode->SetMargin(0, 640, 0, 480);
    pUniCode->SetColours(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u);
    pUniCode->Print(id, x, y, kMessageFlags, 0.0f);
    std::copy(std::begin(saved), std::end(saved), pUniCode->colours);
}

} // namespace

// ---- the controller checker --------------------------------------------------------

void ControllerDisconnectedChecker::Run() {
    Game* game = Game::Instance();
    if (!game) return;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (game->GetPlayerID(slot) == -1) continue;
        const bool missing =
            !pGameInfo || pGameInfo->PlayerPort[slot] == GameInfo::kNoPort || !pGameInfo->PlayerPadConnected[slot];
        if (missing) {
            padReady[slot] = 0;
        } else if (!padReady[slot]) {
            // Plugging the pad back in is not enough: the player confirms.
            IGameInput* input = IGameInput::Instance();
            if (input && input->IsPressed(slot, 0)) padReady[slot] = 1;
        }
    }
}

bool ControllerDisconnectedChecker::IsOk() {
    Game* game = Game::Instance();
    if (!game) return true;
    for (int slot = 0; slot < kSlots; ++slot)
        if (game->GetPlayerID(slot) != -1 && !padReady[slot]) return false;
    return true;
}

void ControllerDisconnectedChecker::PortLabel(int port, bool multitap, char16_t* label) {
    int n = 0;
    if (port < 0) {
        // No port at all: the socket arithmetic would give "1" and "@".
        label[n++] = u'-';
    } else {
        label[n++] = static_cast<char16_t>(u'1' + port / 4);
        if (multitap) label[n++] = static_cast<char16_t>(u'A' + port % 4);
    }
    label[n] = 0;
}

int ControllerDisconnectedChecker::PortForMissingPad(const unsigned char (&ports)[8], bool multitap, unsigned taken) {
    static constexpr int kSockets[] = {0, 4};
    static constexpr int kMultitapSockets[] = {0, 1, 2, 3, 4};
    const int* first = multitap ? kMultitapSockets : kSockets;
    const int count = multitap ? 5 : 2;
    for (int i = 0; i < count; ++i) {
        const int p = first[i];
        if (taken & (1u << p)) continue;
        if (std::find(std::begin(ports), std::end(ports), p) != std::end(ports)) continue;
        return p;
    }
    return -1;
}

void ControllerDisconnectedChecker::Render() {
    if (IsOk()) return;
    const bool multitap = pGameInfo && pGameInfo->NumMultitaps != 0;
    // A slot without a port has no number of its own: it is shown the free
    // port a pad plugged in now would be given, each slot its own.
    unsigned named = 0;
    bool darkened = false;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (padReady[slot]) continue;
        if (!darkened) {
            QuickDrawDarkBackground();
            darkened = true;
        }
        char16_t label[4];
        int port = -1;
        if (pGameInfo && pGameInfo->PlayerPort[slot] != GameInfo::kNoPort) {
            port = pGameInfo->PlayerPort[slot];
        } else if (pGameInfo) {
            port = PortForMissingPad(pGameInfo->PlayerPort, multitap, named);
            if (port >= 0) named |= 1u << port;
        }
        PortLabel(port, multitap, label);
        if (pUniCode) pUniCode->FillinString(0, label);
        PrintMessage(kMessage, 320, 160 + 40 * slot);
    }
}

// ---- the multitap checker ------------------------------------------------------------

bool TwoMultitapsChecker::IsOk() {
    return !pGameInfo || pGameInfo->NumMultitaps < 2;
}

void TwoMultitapsChecker::Render() {
    if (IsOk()) return;
    QuickDrawDarkBackground();
    PrintMessage(kMessage, 320, 240);
}

// ---- the tray checker ----------------------------------------------------------------

void CdDriveOpenChecker::Run() {
    if (requestPending) return;
    EntityTime now = EntityTime::GetCurrent();
    if (now <= lastRequest || (now - lastRequest).ToSeconds() < kPollSeconds) return;
    requestPending = 1;
    lastRequest = now;
    if (!CFileCDA::_instance) CFileCDA::_instance = new CFileCDA;
    // A request the arbiter refuses never completes: without clearing the
    // flag the tray would not be asked again.
    if (!CFileCDA::_instance->RequestDoorStatusCheck(&CdDriveOpenChecker::Callback)) requestPending = 0;
}

void CdDriveOpenChecker::Callback(unsigned int status, void*) {
    trayOpen = status != 0;
    requestPending = 0;
}

bool CdDriveOpenChecker::IsOk() {
    return !trayOpen;
}

void CdDriveOpenChecker::Render() {
    if (IsOk()) return;
    QuickDrawDarkBackground();
    PrintMessage(kMessage, 320, 240);
}

// ---- the list ---------------------------------------------------------------------------

std::vector<ITrcChecker*>& AllChecker::List() {
    static std::vector<ITrcChecker*> list{&gControllerDisconnectedChecker, &gTwoMultitapsChecker, &gCdDriveOpenChecker};
    return list;
}

void AllChecker::ResetList() {
    List() = {&gControllerDisconnectedChecker, &gTwoMultitapsChecker, &gCdDriveOpenChecker};
}

bool AllChecker::IsOk() {
    for (ITrcChecker* checker : List())
        if (!checker->IsOk()) return false;
    return true;
}

void AllChecker::Run() {
    for (ITrcChecker* checker : List()) checker->Run();
}

void AllChecker::Render() {
    for (ITrcChecker* checker : List()) checker->Render();
}

void TrcMessageRenderCallback() {
    for (ITrcChecker* checker : AllChecker::List()) checker->Render();
}

void QuickDrawDarkBackground() {
    Vorn::ITriangleRenderer* triangles = theVorn ? theVorn->GetTriangleRenderer() : nullptr;
    if (!triangles) return;
    RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
    const int material = triangles->FindMaterial(RsrcManager::ResourceHandle("untextured_alpha.shader", pool));
    DrawQuad(triangles, material, 0.0f, 0.0f, 640.0f, 480.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0xaa000000u);
}
