// The device's picture brightness, measured from the 32 x 32 sample the
// frame reads back (one sample per 20 x 15 screen pixels, rows of 128
// bytes, red, green, blue, alpha).
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/VornInternal.h"

namespace Vorn {

int CalculateAveragePixelBrightness(const std::uint8_t* sample, const IViewport* v) {
    if (!sample || !v) return -1;
    int x0 = int(v->GetLeft()) / 20, y0 = int(v->GetTop()) / 15;
    int x1 = x0 + int(v->GetWidth()) / 20, y1 = y0 + int(v->GetHeight()) / 15;
    // A viewport reaching past the screen is measured on the part inside.
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > 32 ? 32 : x1;
    y1 = y1 > 32 ? 32 : y1;
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return -1;
    const int divisor = ((w / 2) * h) / 2 * 3;
    // Too small a viewport to measure.
    if (divisor <= 0) return -1;
    int sum = 0;
    for (int y = y0; y < y1; y += 2)
        for (int x = x0; x < x1; x += 2) {
            const std::uint8_t* p = sample + y * 128 + x * 4;
            sum += p[0] + p[1] + p[2];
        }
    return sum / divisor;
}

void PS2Device::CalculateAveragePixelBrightness(const IViewport* viewport) {
    averagePixelBrightness = Vorn::CalculateAveragePixelBrightness(QIBGetSmallScreenBuffer(), viewport);
}

} // namespace Vorn
