// The bridge's depth-of-haze settings (fog, depth of field, wobble, glow),
// the gamma colour table hand-over and the per-quarter screen effect bytes.
// The setters only store values and raise the haze's update flags; the back
// end applies them when it draws the haze and ends the frame. Without a
// running back end the setters do nothing and the getters answer the haze's
// start values.
#pragma once

#include <cstdint>

namespace Vorn {

// Fog and depth-of-field distances, multiplier, wobble.
void QIBSetDHMFogStartDistance(float distance);
float QIBGetDHMFogStartDistance();
void QIBSetDHMFogMaximumDistance(float distance);
float QIBGetDHMFogMaximumDistance();
void QIBSetDHMFogMultiplier(float multiplier);
float QIBGetDHMFogMultiplier();
void QIBSetDHMDepthOfFieldMaximumDistance(float distance);
float QIBGetDHMDepthOfFieldMaximumDistance();
void QIBSetDHMDepthOfFieldStartDistance(float distance);
float QIBGetDHMDepthOfFieldStartDistance();
void QIBSetDHMWobbleFrequency(float frequency);
float QIBGetDHMWobbleFrequency();
void QIBSetDHMWobbleAmplitude(float amplitude);
float QIBGetDHMWobbleAmplitude();
void QIBSetDHMFogMaximumIntensity(unsigned char intensity);
unsigned char QIBGetDHMFogMaximumIntensity();
void QIBSetDHMDepthOfFieldMaximumIntensity(unsigned char intensity);
unsigned char QIBGetDHMDepthOfFieldMaximumIntensity();

// The fog colour, each component truncated to a byte; setting it raises the
// fog-palette update.
void QIBDHMFogSetColour(int r, int g, int b, int a);
void QIBDHMFogGetColour(int& r, int& g, int& b, int& a);

// Distance pairs: setting either raises the camera and fog-palette updates.
void QIBDHMSetFogParameters(float start, float maximum);
void QIBDHMGetFogParameters(float& start, float& maximum);
void QIBDHMSetDepthOfFieldParameters(float start, float maximum);
void QIBDHMGetDepthOfFieldParameters(float& start, float& maximum);

// The flag switches. Fog on or off also raises the camera update.
void QIBDHMEnableFog();
void QIBDHMDisableFog();
void QIBEnableDHMDepthofField();
void QIBDisableDHMDepthofField();
void QIBEnableDHMUpdateWobble();
void QIBDisableDHMUpdateWobble();
void QIBEnableDHMUpdateCamera();
void QIBDisableDHMUpdateCamera();
void QIBEnableDHMUpdateFogPalette();
void QIBDisableDHMUpdateFogPalette();
void QIBEnableDHMUpdateDepthOfFieldPalette();
void QIBDisableDHMUpdateDepthOfFieldPalette();
void QIBEnableDHMDepthOfFieldFar();
void QIBDisableDHMDepthOfFieldFar();
bool QIBIsFogEnabled();
bool QIBIsDepthOfFieldEnabled();
bool QIBIsDepthOfFieldFarEnabled();
// The haze's flag word (0 without a running back end).
std::uint32_t QIBGetDHMFlags();

// The glow threshold: 0 or more switches the glow on, a negative value off.
void QIBSetGlowCutoff(float cutoff);
float QIBGetGlowCutoff();

// The 256-entry colour table the gamma manager fills, and the request to
// send it to the graphics chip again.
void QIBGammaSetClutPointer(int* table);
void QIBGammaUpdateCLUT();

// Writes value into the byte of each quarter selected by the bits (1, 2, 4,
// 8) and leaves the others.
void SetQuarterValue(unsigned int quarters, char value, char& q1, char& q2, char& q4, char& q8);

} // namespace Vorn
