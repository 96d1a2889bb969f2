// Stand-in for the main processor's remote sound library: commands sent to
// the I/O processor's sound driver module "SDRDRV.IRX".
#pragma once

extern "C" {
int sceSdRemoteInit(void);
// Sends one command with its arguments (unused ones 0); returns the driver's
// answer, 0 when the driver is not running.
int sceSdRemote(int arg, int command, unsigned a0 = 0, unsigned a1 = 0, unsigned a2 = 0, unsigned a3 = 0,
                unsigned a4 = 0, unsigned a5 = 0);
}

// Commands of the sound driver.
enum {
    rSdInit = 0x8000,
    rSdSetParam = 0x8010,
    rSdVoiceTrans = 0x80D0,
    rSdBlockTrans = 0x80E0,
    rSdBlockTransStatus = 0x8100,
};
