// The full-screen effect settings of the bridge that the engine's frame
// uses: per-quarter motion blur, tint, fade and white add, and the haze's
// decolourise amount. Quarters: 1 top left, 2 top right, 4 bottom left,
// 8 bottom right.
#pragma once

namespace Vorn {

using QIBFxQuarterBits = unsigned int;

void QIBFxSetMotionBlur(QIBFxQuarterBits quarters, float amount);
void QIBFxSetTint(QIBFxQuarterBits quarters, char r, char g, char b);
void QIBFxSetFade(QIBFxQuarterBits quarters, char r, char g, char b, char a);
void QIBFxSetWhiteAdd(QIBFxQuarterBits quarters, char w);
void QIBSetDecolouriseAmount(float amount);

} // namespace Vorn
