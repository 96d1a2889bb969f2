// Host implementations of the I/O-processor modules, by module file name.
#pragma once

#include <string>

namespace platform::iop {

using ModuleStart = void (*)();

// The start routine of the host module for a module file ("CDARB.IRX"), or
// null for a module whose host side has nothing to start.
ModuleStart HostModuleStart(const std::string& upperCaseFileName);

// The game's CD arbiter (remote-procedure server 0x01212122).
constexpr unsigned kCdArbiterServer = 0x01212122;
void StartCdArbiter();
// Forgets the arbiter's open files and queued requests (reboot, tests).
void ResetCdArbiter();

// The sound driver for remote sound commands (sceSdRemote).
constexpr unsigned kSdrDrvServer = 0x80000701;
void StartSdrDrv();

// The USB microphone module: attaches the host microphone (BRONDELS_MIC).
void StartUsbMic();

} // namespace platform::iop
