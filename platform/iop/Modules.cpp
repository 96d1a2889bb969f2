// Host implementations of the I/O-processor modules, by module file name.
#include "platform/iop/Modules.h"

#include "platform/iop/kavsd.h"
#include "platform/iop/mcserv.h"

namespace platform::iop {

ModuleStart HostModuleStart(const std::string& name) {
    if (name == "CDARB.IRX") return &StartCdArbiter;
    if (name == "SDRDRV.IRX") return &StartSdrDrv;
    if (name == "MCSERV.IRX") return &StartMcServ;
    if (name == "USBMIC.IRX") return &StartUsbMic;
    if (name == "KAVSD.IRX") return &StartKavsd;
    return nullptr;
}

} // namespace platform::iop
