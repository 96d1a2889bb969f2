// Writers of graphics packets.
#include "tools/lib/GsWriter.h"

namespace tools::gs {

// PRE is 0, so the sprite primitive must be set before this packet is sent.
Packet BtoAPacket() {
    Packet p;
    // REGLIST, NREG 4: UV, XYZF2, UV, XYZF2.
    p.GifTag(96, 1, 0, 0, 1, 4, 0x4343);
    // Even rows hold four sprites 16 wide and odd rows eight 8 wide, so 8 x 4 + 8 x 8 = 96, the
    // tag's NLOOP.
    for (int k = 0; k < 16; ++k) {
        int y0 = (1024 + 2 * k) * 16, y1 = (1026 + 2 * k) * 16;
        // Coordinates carry four fraction bits; the added 8 is half a texel.
        int v0 = (4 * k) * 16 + 8, v1 = (4 * k + 2) * 16 + 8;
        bool even = k % 2 == 0;
        int n = even ? 4 : 8, w = even ? 16 : 8;
        for (int i = 0; i < n; ++i) {
            int x0 = w * i * 16, x1 = (w * i + w) * 16;
            int u0 = even ? (32 * i + 8) * 16 + 8 : (16 * i + 4) * 16 + 8;
            int u1 = even ? (32 * i + 24) * 16 + 8 : (16 * i + 12) * 16 + 8;
            p.Qword(Uv(u0, v0), Xyzf(x0, y0, 0, 0));
            p.Qword(Uv(u1, v1), Xyzf(x1, y1, 0, 0));
        }
    }
    return p;
}

} // namespace tools::gs
