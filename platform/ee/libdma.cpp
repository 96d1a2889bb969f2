// Stand-in for the DMA library over the host's DMA controller.
#include "platform/ee/libdma.h"

#include <cstdint>
#include <cstdio>

#include "platform/hw/Bus.h"
#include "platform/hw/Dmac.h"

namespace {
// The channels' register blocks lie in one array: a block's channel is its
// place in it.
int ChannelOf(const sceDmaChan* d) {
    // The channel number comes from address arithmetic, so a null pointer, a block outside the
    // array or a pointer into the middle of a block gives -1.
    static const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(&platform::hw::dmac::Channel(0));
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(d);
    if (at < first || (at - first) % sizeof(sceDmaChan) != 0) return -1;
    const std::uintptr_t ch = (at - first) / sizeof(sceDmaChan);
    return ch < std::uintptr_t(platform::hw::dmac::kChannels) ? int(ch) : -1;
}

std::uint32_t AddressOf(const void* p) {
    std::uint32_t a = platform::hw::BusAddress(p);
    // Zero doubles as the failure value; a null pointer yields it without a message.
    if (a == 0 && p) std::fprintf(stderr, "DMA: %p is not in bus memory; nothing sent\n", p);
    return a;
}
} // namespace

sceDmaChan* sceDmaGetChan(int id) {
    if (id < 0 || id >= platform::hw::dmac::kChannels) return nullptr;
    return &platform::hw::dmac::Channel(id);
}

void sceDmaSend(sceDmaChan* d, void* tag) {
    int ch = ChannelOf(d);
    std::uint32_t addr = AddressOf(tag);
    // Checked before any register is written, so a refused send leaves the channel as it was.
    if (ch < 0 || addr == 0) return;
    d->tadr = addr;
    // A count left from an earlier send is cleared, so the chain begins with the tag at TADR.
    d->qwc = 0;
    d->chcr.DIR = 1;
    d->chcr.MOD = 1;
    d->chcr.STR = 1;
    // The registers are plain memory: the controller learns of the start only through this call,
    // which must follow the other writes.
    platform::hw::dmac::OnChcrWritten(ch);
}

void sceDmaSendN(sceDmaChan* d, void* addr, int qwc) {
    int ch = ChannelOf(d);
    std::uint32_t a = AddressOf(addr);
    if (ch < 0 || a == 0 || qwc < 0) return;
    d->madr = a;
    d->qwc = static_cast<std::uint32_t>(qwc);
    d->chcr.DIR = 1;
    d->chcr.MOD = 0;
    d->chcr.STR = 1;
    platform::hw::dmac::OnChcrWritten(ch);
}

int sceDmaSync(sceDmaChan* d, int mode, int) {
    int ch = ChannelOf(d);
    if (ch < 0) return 0;
    // Only mode 0 runs held transfers; polling just reports the state.
    if (mode == 0) platform::hw::dmac::RunQueued();
    return platform::hw::dmac::Busy(ch) ? 1 : 0;
}
