// Streamed movie sound: PCM from the demultiplexer collects in a ring in
// main memory, moves to a ring in I/O-processor memory in 1,024-byte units
// by SIF DMA, and the SPU2 plays that ring in a looping block transfer.
#pragma once

#include <cstdint>

namespace JEX {

struct AudioDec {
    int state;                // 0 header, 1 header read (filling the IOP ring), 2 playing, 3 paused
    unsigned char header[40]; // the stream header
    int headerCount;          // header bytes received
    unsigned char* data;      // main-memory ring
    int put;                  // its write position
    int count;                // bytes held
    int size;
    int totalPut;
    std::uint32_t iopBuff; // IOP ring
    int iopBuffSize;
    int iopLastPos;  // IOP write position
    int iopPausePos; // transfer position at the last pause, relative to the IOP ring
    int totalBytesSent;
    std::uint32_t iopZero; // IOP zero block
    int iopZeroSize;
};

int audioDecCreate(AudioDec* ad, unsigned char* buff, int buffSize, std::uint32_t iopBuff, int iopBuffSize,
                   unsigned char* zero, std::uint32_t iopZero, int zeroSize);
int audioDecDelete(AudioDec* ad);
void audioDecPause(AudioDec* ad);
void audioDecResume(AudioDec* ad);
void audioDecStart(AudioDec* ad);
void audioDecReset(AudioDec* ad);
int audioDecBeginPut(AudioDec* ad, unsigned char** ptr0, int* len0, unsigned char** ptr1, int* len1);
void audioDecEndPut(AudioDec* ad, int size);
bool audioDecIsPreset(AudioDec* ad);
int audioDecSendToIOP(AudioDec* ad);

// Internal steps, visible for tests.
void iopGetArea(AudioDec* ad, int pos, std::uint32_t* addr0, int* len0, std::uint32_t* addr1, int* len1);
int sendToIOP2area(std::uint32_t dst0, int dlen0, std::uint32_t dst1, int dlen1, unsigned char* src0, int slen0,
                   unsigned char* src1, int slen1);
int sendToIOP(std::uint32_t dst, unsigned char* src, int size);
void changeMasterVolume(unsigned int val);
void changeInputVolume(unsigned int val);

} // namespace JEX
