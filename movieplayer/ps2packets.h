// DMA packets of the movie player for the GS: tag and register writers, the
// tile upload that clears the frame buffers, the picture upload that stages
// each 64-pixel strip of a decoded picture and draws it as a scaled sprite,
// and the background packet that carries the fade. Packets live in bus
// memory; DMA tags carry physical bus addresses.
#pragma once

#include <cstdint>

namespace JEX {

// One 16-byte quadword as two 64-bit halves.
struct QW {
    std::uint64_t lo, hi;
};

void setDMAscTag(QW* q, int spr, std::uint32_t addr, int irq, int id, int pce, int qwc);
void setGIFtag(QW* q, std::uint64_t regs, int nreg, int flg, int prim, int pre, int eop, int nloop);
void setGIFad(QW* q, std::uint64_t reg, std::uint64_t data);
void setBITBLTBUF(QW* q, int dbp, int dbw, int dpsm);
void setTRXPOS(QW* q, int dir, int dsax, int dsay);
void setTRXREG(QW* q, int width, int height);
void setTRXDIR(QW* q, int dir);

// Upload of a width x height area at (x, y) of the frame buffers from 16 x 16
// blocks of 32-bit colour; the image address advances by `stride` a block.
// Returns the quadword after the packet.
QW* setLoadImageTagsYX(QW* packet, const void* image, int stride, int x, int y, int width, int height);
QW* setLoadImageTagsTile(QW* packet, const void* tile, int x, int y, int width, int height);

// The picture upload: 64-pixel strips of the macroblock picture drawn at
// (x, y) with the given scales. Returns the quadword after the packet.
QW* setLoadImageTagsYX2(QW* packet, const void* picture, int stride, int x, int y, int width, int height,
                        int frameHeight, int displayWidth, float hScale, float vScale);
QW* setLoadImageTags2(QW* packet, const void* picture, int x, int y, int width, int height, int frameHeight,
                      int displayWidth, float hScale, float vScale);
// Bytes of one picture-upload packet (for the upload area's layout).
int loadImagePacketSize(int width, int height);

// The background packet (466 quadwords): the whole screen in 23 strips of
// the fade colour. Its colour lies in quadword kBackgroundColourQW's upper half.
constexpr int kBackgroundQWC = 466;
constexpr int kBackgroundColourQW = 5;
int setBackgroundPacket(QW* packet, int videoMode);

// Starts DMA channel 2 in chain mode at the packet.
void loadImage(const void* packet);
// Starts DMA channel 2 in normal mode: qwc quadwords from data.
void sendGif(const void* data, int qwc);

} // namespace JEX
