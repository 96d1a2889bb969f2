// Host implementation of the I/O processor's sound driver module
// (SDRDRV.IRX over LIBSD.IRX): the remote sound commands on the SPU2.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/ee/sdremote.h"
#include "platform/ee/sif.h"
#include "platform/hw/spu2.h"
#include "platform/iop/IopMemory.h"
#include "platform/iop/Modules.h"
#include "platform/host/GameWarnings.h"

namespace platform::iop {
namespace {

// Answers one remote sound command: fno picks the case, the arguments are read as 32-bit words
// from the send buffer, and one 32-bit result goes back. StartSdrDrv registers it as the handler
// for kSdrDrvServer and attaches the SPU2 that the commands act on.
void Serve(unsigned fno, const void* send, int ssize, void* recv, int rsize) {
    std::uint32_t a[8] = {};
    // Copies at most 32 bytes; words a shorter request does not send stay 0.
    std::memcpy(a, send, static_cast<std::size_t>(ssize) < sizeof a ? static_cast<std::size_t>(ssize) : sizeof a);
    std::uint32_t result = 0;
    switch (fno) {
    case rSdInit:
        break;
    case rSdSetParam:
        hw::Spu2SetParam(a[2], a[3]);
        break;
    case rSdVoiceTrans: { // channel, mode, IOP address, SPU2 address, size
        const std::uint8_t* src = IopPointer(a[4], a[6]);
        // Only mode 0 is carried out. A refused transfer leaves the result 0, while a completed
        // one returns its byte count.
        if (a[3] != 0 || !src || !hw::Spu2Write(a[5], src, a[6])) {
            platform::ReportToUser(platform::LineKind::RefusedData, "SDRDRV: transfer of %u bytes from IOP 0x%X to SPU2 0x%X refused\n", a[6],
                                   a[4], a[5]);
            break;
        }
        result = a[6];
        break;
    }
    case rSdBlockTrans: { // channel, mode, IOP address, size, start address
        unsigned mode = a[3];
        // Stop is the exact value 2, tested before bit 0x10, so 0x12 starts a transfer.
        if (mode == 2)
            result = hw::Spu2BlockStop();
        else if ((mode & 0x10) && IopPointer(a[4], a[5]))
            result = hw::Spu2BlockStart(a[4], a[5], a[6]);
        else if (mode & 0x10)
            platform::ReportToUser(platform::LineKind::RefusedData, "SDRDRV: block transfer outside IOP memory refused\n");
        break;
    }
    case rSdBlockTransStatus:
        result = hw::Spu2BlockStatus();
        break;
    default:
        std::fprintf(stderr, "SDRDRV: command 0x%X not supported\n", fno);
        break;
    }
    // Unsupported commands reply too, with 0.
    if (recv && rsize >= 4) std::memcpy(recv, &result, 4);
}

} // namespace

void StartSdrDrv() {
    SifRegisterServer(kSdrDrvServer, &Serve);
    hw::Spu2Attach();
}

} // namespace platform::iop
