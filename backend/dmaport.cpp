// The back end's DMA door, over the console's DMA controller stand-in.
#include "backend/dmaport.h"

#include <cstdio>
#include <cstdlib>

#include "platform/ee/dmac.h"
#include "platform/ee/libdma.h"
#include "platform/host/Frame.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Dmac.h"
#include "platform/hw/Regs.h"
#include "platform/host/GameWarnings.h"

namespace dmaport {
namespace {
// Starts and watches transfers on DMA channels 1 and 2, partly through library calls and partly by
// writing the channel registers directly. The starting functions contain no wait of their own; a
// caller polls Channel1Busy or blocks in WaitChannelIdle, which ends the program through Stalled
// when the channel stays busy too long. HoldTransfers also installs the observer that fills gLog.
constexpr std::uint32_t D1_CHCR = 0x10009000, D1_MADR = 0x10009010, D1_QWC = 0x10009020, D1_TADR = 0x10009030;
constexpr std::uint32_t D2_CHCR = 0x1000A000, D2_MADR = 0x1000A010, D2_QWC = 0x1000A020;
constexpr int kIdleSpinLimit = 600;
std::vector<std::uintptr_t> gLog;
bool gObserving = false;
} // namespace

// A request for zero bytes becomes one quadword, so the bus allocator is not asked for an empty
// block.
void* AllocBus(std::size_t bytes) { return platform::hw::BusAlloc(bytes ? bytes : 16, 16); }
void FreeBus(void* p) { platform::hw::BusFree(p); }
std::uintptr_t BusAddress(const void* p) { return platform::hw::BusAddress(p); }
void* Uncached(void* p) { return platform::hw::Uncached(p); }

void EnableChannel1() { EnableDmac(1); }
void DisableChannel1() { DisableDmac(1); }
int AddChannel1Handler(int (*handler)(int)) { return AddDmacHandler(1, handler, 0); }
void RemoveChannel1Handler(int id) { RemoveDmacHandler(1, id); }

void SendChannel1(const void* p) {
    sceDmaChan* chan = sceDmaGetChan(1);
    chan->chcr.TTE = 1;
    sceDmaSend(chan, const_cast<void*>(p));
}

std::uintptr_t ReadChannel1Madr() { return platform::hw::Read32(D1_MADR); }
bool Channel1Busy() { return (platform::hw::Read32(D1_CHCR) & 0x100) != 0; }

void StartChannel1Chain(const void* p) {
    platform::hw::Write32(D1_TADR, platform::hw::BusAddress(p));
    platform::hw::Write32(D1_QWC, 0);
    // CHCR goes last because its start bit (0x100) begins the transfer, and TADR and QWC must be
    // in place by then.
    platform::hw::Write32(D1_CHCR, 0x145);
}

void StartChannel2Normal(const void* p, std::uint32_t qwc) {
    platform::hw::Write32(D2_MADR, platform::hw::BusAddress(p));
    platform::hw::Write32(D2_QWC, qwc);
    platform::hw::Write32(D2_CHCR, 0x101);
}

void WaitChannelIdle(int channel) {
    // Any channel number other than 2 watches channel 1's register.
    const std::uint32_t chcr = channel == 2 ? D2_CHCR : D1_CHCR;
    for (int spins = 0; platform::hw::Read32(chcr) & 0x100; ++spins) {
        // The check comes before the wait, so a channel is given up after 601 wait points with its
        // bit still set.
        if (spins > kIdleSpinLimit) Stalled(channel);
        platform::WaitPoint();
    }
}

void WaitPoint() { platform::WaitPoint(); }

void Stalled(int channel) {
    platform::ReportToUser(platform::LineKind::Error, "push buffer: DMA channel %d stalled\n", channel);
    std::fflush(stdout);
    std::exit(1);
}

void HoldTransfers(bool hold) {
    // The observer goes in at the first call and stays after the hold is released, so gLog grows
    // until ClearChannel1Log.
    if (!gObserving) {
        gObserving = true;
        platform::hw::dmac::SetCompletionObserver([](int ch) {
            if (ch == 1) gLog.push_back(platform::hw::Read32(D1_MADR));
        });
    }
    platform::hw::dmac::SetHeld(hold);
    if (!hold) platform::hw::dmac::RunQueued();
}

bool CompleteHeld() {
    // Read before the queue runs, because running it can end the transfer the result reports on.
    bool busy = platform::hw::dmac::Busy(1);
    platform::hw::dmac::RunQueued();
    return busy;
}

const std::vector<std::uintptr_t>& Channel1Log() { return gLog; }
void ClearChannel1Log() { gLog.clear(); }

} // namespace dmaport
