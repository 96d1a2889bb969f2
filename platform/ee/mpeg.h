// Stand-in for the MPEG library (libmpeg) and the image processing unit: the
// PSS demultiplexer, the stream callbacks, and the picture decoder over
// libavcodec's MPEG-2 decoder. Only the movie player links it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct sceMpeg;

enum sceMpegStrType { sceMpegStrM2V = 0, sceMpegStrIPU = 1, sceMpegStrPCM = 2, sceMpegStrADPCM = 3 };
enum sceMpegCbType {
    sceMpegCbError = 0,
    sceMpegCbNodata = 1,
    sceMpegCbStopDMA = 2,
    sceMpegCbRestartDMA = 3,
    sceMpegCbBackground = 4,
};

// Data handed to a stream callback: one packet's payload.
struct sceMpegCbDataStr {
    sceMpegCbType type;
    const unsigned char* header; // the packet's start code
    const unsigned char* data;   // the payload (for PCM: the sub-header first)
    unsigned int len;
    long long pts; // -1 when the packet carries none
    long long dts;
};

// Data handed to the error, no-data and background callbacks.
struct sceMpegCbData {
    sceMpegCbType type;
    const char* errMessage; // error callback only
};

using sceMpegCallback = int (*)(sceMpeg* mp, sceMpegCbData* cbdata, void* anyData);
using sceMpegStrCallback = int (*)(sceMpeg* mp, sceMpegCbDataStr* cbdata, void* anyData);

struct sceMpegDecoder; // the stand-in's decoder state

struct sceMpeg {
    int width = 0;       // picture size, set by the first decoded picture
    int height = 0;
    int frameCount = 0;  // pictures returned so far, minus one (0 for the first)
    long long pts = -1;  // time stamp of the last picture (-1: none)
    long long dts = -1;
    sceMpegDecoder* sys = nullptr;
};

// One 16 x 16 macroblock of 32-bit colour.
struct sceIpuRGB32 {
    unsigned char c[16 * 16 * 4];
};

extern "C" {
int sceMpegInit(void);
sceMpeg* sceMpegCreate(sceMpeg* mp, unsigned char* work, int workSize);
int sceMpegDelete(sceMpeg* mp);
int sceMpegReset(sceMpeg* mp);
sceMpegCallback sceMpegAddCallback(sceMpeg* mp, sceMpegCbType type, sceMpegCallback cb, void* anyData);
sceMpegStrCallback sceMpegAddStrCallback(sceMpeg* mp, sceMpegStrType type, int ch, sceMpegStrCallback cb,
                                         void* anyData);
int sceMpegDemuxPss(sceMpeg* mp, const unsigned char* pss, int size);
int sceMpegGetPicture(sceMpeg* mp, sceIpuRGB32* rgb32, int mbcount);
int sceMpegIsEnd(sceMpeg* mp);
}

namespace platform {

// DMA channel 4 (to the image processing unit): copies qwc quadwords into the
// decoder's input at once.
void IpuDmaSend(const void* src, unsigned qwc);
// Bytes the decoder input has received through channel 4 since sceMpegCreate.
std::uint64_t IpuBytesReceived();

// The conversion the decoder applies: planar 4:2:0 luma and chroma to RGBA
// (BT.601, limited range, alpha 0x80) in macroblock order, macroblock (c, r)
// at (c * rows + r) * 1,024 bytes.
void ConvertToMacroblocks(const std::uint8_t* y, int yStride, const std::uint8_t* u, int uStride,
                          const std::uint8_t* v, int vStride, int width, int height, std::uint8_t* out);

// The conversion's code paths: SSE2, AVX2 and AVX-512 (AVX512BW), all giving
// the same bytes. ConvertToMacroblocks takes the widest the processor runs;
// ConvertToMacroblocksWith takes the one asked for, or the widest below it
// that the processor runs.
enum class ConvertPath { Plain, Avx2, Avx512 };
bool ConvertPathRuns(ConvertPath path);
ConvertPath BestConvertPath();
void ConvertToMacroblocksWith(ConvertPath path, const std::uint8_t* y, int yStride, const std::uint8_t* u, int uStride,
                              const std::uint8_t* v, int vStride, int width, int height, std::uint8_t* out);
// One pixel of the same conversion: 0xAABBGGRR.
std::uint32_t Yuv601ToRgba(int y, int u, int v);

} // namespace platform
