// Stand-in for the main processor's calls that reach I/O-processor memory:
// the IOP heap and the SIF DMA transfers into it.
#pragma once

#include <cstdint>

struct sceSifDmaData {
    unsigned int data; // source: bus address in main memory
    unsigned int addr; // destination: IOP address
    int size;
    int mode;
};

extern "C" {
int sceSifInitIopHeap(void);
// The IOP address of a block (as the pointer's value), or null when full.
void* sceSifAllocIopHeap(unsigned int size);
int sceSifFreeIopHeap(void* addr);
// Copies at once; returns a transfer id (never 0), or 0 when a transfer
// lies outside either memory (a message names it).
unsigned int sceSifSetDma(sceSifDmaData* sdd, int len);
// Negative: the transfer has finished (always, on this host).
int sceSifDmaStat(unsigned int id);
}
