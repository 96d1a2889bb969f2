// Stand-in for the kernel's DMA-controller interrupt calls.
#include "platform/ee/dmac.h"

#include "platform/hw/Dmac.h"

// Forwards the kernel's DMA interrupt calls unchanged to the emulated controller, which keeps the
// handler chains and the enable state; enabling and disabling share one call there.
int AddDmacHandler(int channel, DmacHandler handler, int next) {
    return platform::hw::dmac::AddHandler(channel, handler, next);
}
int RemoveDmacHandler(int channel, int id) { return platform::hw::dmac::RemoveHandler(channel, id); }
int EnableDmac(int channel) { return platform::hw::dmac::SetInterruptEnabled(channel, true); }
int DisableDmac(int channel) { return platform::hw::dmac::SetInterruptEnabled(channel, false); }
