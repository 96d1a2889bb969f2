// Stand-in for the kernel's DMA-controller interrupt calls: completion
// handlers per channel, run once when a transfer on the channel ends.
#pragma once

using DmacHandler = int (*)(int channel);

// Adds a handler for the channel: at the head of its chain when next is 0,
// at the tail otherwise. Returns its id (above 0), or -1.
int AddDmacHandler(int channel, DmacHandler handler, int next);
int RemoveDmacHandler(int channel, int id);
// Handlers of a channel run only while the channel's interrupt is enabled.
int EnableDmac(int channel);
int DisableDmac(int channel);
