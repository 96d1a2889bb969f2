/*
 * Connects game code to the one depth-of-haze object that the renderer owns, and passes the gamma
 * table requests to the renderer itself. Writes go through Haze(), which looks the object up
 * afresh on each call, so no pointer is held here between calls. Reads go through Settings(),
 * which puts a constant default object in its place when there is none. The single-value setters
 * change one field and raise no update bit, while the fog colour and the distance pairs raise
 * theirs, so after a single-value setter the caller raises the bit it wants.
 */
#include "Vorn/PS2/QIBHaze.h"

#include "Vorn/PS2/QIBFrame.h"
#include "backend/gamedata.h"
#include "backend/renderer.h"

namespace Vorn {

namespace {

// The tests run left to right, so GameData is checked before its renderer is read. The result may
// be null, and each caller tests it before use.
TDepthOfHazeManager* Haze() {
    return (QIBBackEndRunning() && GameData && GameData->mRenderer) ? GameData->mRenderer->mHaze : nullptr;
}

// What the getters answer while no back end runs.
const TDepthOfHazeManager& Settings() {
    if (const TDepthOfHazeManager* haze = Haze()) return *haze;
    // Built on first use and never written, because setters go through Haze(); its fields keep
    // what the default constructor gives them.
    static const TDepthOfHazeManager start;
    return start;
}

// Combines with OR, so bits already waiting in the word survive.
void Raise(std::uint32_t bits) {
    if (TDepthOfHazeManager* haze = Haze()) haze->mFlags |= bits;
}

void Clear(std::uint32_t bits) {
    if (TDepthOfHazeManager* haze = Haze()) haze->mFlags &= ~bits;
}

// The member pointer picks the field. T is deduced from both arguments, so the value must have
// exactly the field's type.
template <typename T>
void Store(T TDepthOfHazeManager::*field, T value) {
    if (TDepthOfHazeManager* haze = Haze()) haze->*field = value;
}

using H = TDepthOfHazeManager;

} // namespace

// Stores the distance only. QIBDHMSetFogParameters stores it together with the maximum and also
// raises the camera and fog-palette bits.
void QIBSetDHMFogStartDistance(float d) { Store(&H::mFogStartDistance, d); }
float QIBGetDHMFogStartDistance() { return Settings().mFogStartDistance; }
void QIBSetDHMFogMaximumDistance(float d) { Store(&H::mFogMaximumDistance, d); }
float QIBGetDHMFogMaximumDistance() { return Settings().mFogMaximumDistance; }
void QIBSetDHMFogMultiplier(float m) { Store(&H::mFogMultiplier, m); }
float QIBGetDHMFogMultiplier() { return Settings().mFogMultiplier; }
void QIBSetDHMDepthOfFieldMaximumDistance(float d) { Store(&H::mDepthOfFieldMaximumDistance, d); }
float QIBGetDHMDepthOfFieldMaximumDistance() { return Settings().mDepthOfFieldMaximumDistance; }
void QIBSetDHMDepthOfFieldStartDistance(float d) { Store(&H::mDepthOfFieldStartDistance, d); }
float QIBGetDHMDepthOfFieldStartDistance() { return Settings().mDepthOfFieldStartDistance; }
void QIBSetDHMWobbleFrequency(float f) { Store(&H::mWobbleFrequency, f); }
float QIBGetDHMWobbleFrequency() { return Settings().mWobbleFrequency; }
void QIBSetDHMWobbleAmplitude(float a) { Store(&H::mWobbleAmplitude, a); }
float QIBGetDHMWobbleAmplitude() { return Settings().mWobbleAmplitude; }
void QIBSetDHMFogMaximumIntensity(unsigned char i) { Store(&H::mFogMaximumIntensity, std::uint8_t(i)); }
unsigned char QIBGetDHMFogMaximumIntensity() { return Settings().mFogMaximumIntensity; }
void QIBSetDHMDepthOfFieldMaximumIntensity(unsigned char i) {
    Store(&H::mDepthOfFieldMaximumIntensity, std::uint8_t(i));
}
unsigned char QIBGetDHMDepthOfFieldMaximumIntensity() { return Settings().mDepthOfFieldMaximumIntensity; }

// Each component keeps its low eight bits and is not clamped: 300 is stored as 44 and -1 as 255.
void QIBDHMFogSetColour(int r, int g, int b, int a) {
    TDepthOfHazeManager* haze = Haze();
    if (!haze) return;
    haze->mFogColour[0] = std::uint8_t(r);
    haze->mFogColour[1] = std::uint8_t(g);
    haze->mFogColour[2] = std::uint8_t(b);
    haze->mFogColour[3] = std::uint8_t(a);
    haze->mFlags |= H::kHazeUpdateFogPalette;
}

void QIBDHMFogGetColour(int& r, int& g, int& b, int& a) {
    // Bound once, so all four components come from the same object.
    const TDepthOfHazeManager& s = Settings();
    r = s.mFogColour[0];
    g = s.mFogColour[1];
    b = s.mFogColour[2];
    a = s.mFogColour[3];
}

// Stores the pair under one lookup, so either both distances change or neither does.
void QIBDHMSetFogParameters(float start, float maximum) {
    TDepthOfHazeManager* haze = Haze();
    if (!haze) return;
    haze->mFogStartDistance = start;
    haze->mFogMaximumDistance = maximum;
    haze->mFlags |= H::kHazeUpdateCamera | H::kHazeUpdateFogPalette;
}

void QIBDHMGetFogParameters(float& start, float& maximum) {
    start = Settings().mFogStartDistance;
    maximum = Settings().mFogMaximumDistance;
}

// The depth-of-field pair raises the fog palette's update too: the haze
// rebuilds both palettes on either flag.
void QIBDHMSetDepthOfFieldParameters(float start, float maximum) {
    TDepthOfHazeManager* haze = Haze();
    if (!haze) return;
    haze->mDepthOfFieldStartDistance = start;
    haze->mDepthOfFieldMaximumDistance = maximum;
    haze->mFlags |= H::kHazeUpdateCamera | H::kHazeUpdateFogPalette;
}

void QIBDHMGetDepthOfFieldParameters(float& start, float& maximum) {
    start = Settings().mDepthOfFieldStartDistance;
    maximum = Settings().mDepthOfFieldMaximumDistance;
}

void QIBDHMEnableFog() { Raise(H::kHazeFog | H::kHazeUpdateCamera); }
void QIBDHMDisableFog() {
    // Clearing one bit and raising another takes two steps, where enabling needs a single OR.
    Clear(H::kHazeFog);
    Raise(H::kHazeUpdateCamera);
}
// Unlike the fog switch, this raises no camera update.
void QIBEnableDHMDepthofField() { Raise(H::kHazeDepthOfField); }
void QIBDisableDHMDepthofField() { Clear(H::kHazeDepthOfField); }
void QIBEnableDHMUpdateWobble() { Raise(H::kHazeUpdateWobble); }
void QIBDisableDHMUpdateWobble() { Clear(H::kHazeUpdateWobble); }
void QIBEnableDHMUpdateCamera() { Raise(H::kHazeUpdateCamera); }
void QIBDisableDHMUpdateCamera() { Clear(H::kHazeUpdateCamera); }
void QIBEnableDHMUpdateFogPalette() { Raise(H::kHazeUpdateFogPalette); }
void QIBDisableDHMUpdateFogPalette() { Clear(H::kHazeUpdateFogPalette); }
void QIBEnableDHMUpdateDepthOfFieldPalette() { Raise(H::kHazeUpdateDepthOfFieldPalette); }
void QIBDisableDHMUpdateDepthOfFieldPalette() { Clear(H::kHazeUpdateDepthOfFieldPalette); }
void QIBEnableDHMDepthOfFieldFar() { Raise(H::kHazeDepthOfFieldFar); }
void QIBDisableDHMDepthOfFieldFar() { Clear(H::kHazeDepthOfFieldFar); }
bool QIBIsFogEnabled() { return (Settings().mFlags & H::kHazeFog) != 0; }
bool QIBIsDepthOfFieldEnabled() { return (Settings().mFlags & H::kHazeDepthOfField) != 0; }
bool QIBIsDepthOfFieldFarEnabled() { return (Settings().mFlags & H::kHazeDepthOfFieldFar) != 0; }
// Does not fall back to Settings(): without a haze it gives 0, while the Is...Enabled queries read
// the default object's flags.
std::uint32_t QIBGetDHMFlags() { return Haze() ? Haze()->mFlags : 0; }

void QIBSetGlowCutoff(float cutoff) {
    TDepthOfHazeManager* haze = Haze();
    if (!haze) return;
    // Stored whatever its sign, so QIBGetGlowCutoff also returns a negative value that switched
    // the glow off.
    haze->mGlowCutoff = cutoff;
    // A cutoff of exactly 0 counts as on. A NaN fails the comparison and clears the bit.
    if (cutoff >= 0.0f)
        haze->mFlags |= H::kHazeGlow;
    else
        haze->mFlags &= ~std::uint32_t(H::kHazeGlow);
}

float QIBGetGlowCutoff() { return Settings().mGlowCutoff; }

// Needs only the renderer, not a running back end. It does not mark the table dirty;
// QIBGammaUpdateCLUT does that.
void QIBGammaSetClutPointer(int* table) {
    if (GameData && GameData->mRenderer) GameData->mRenderer->mClut = table;
}

void QIBGammaUpdateCLUT() {
    if (GameData && GameData->mRenderer) GameData->mRenderer->mClutDirty = true;
}

// The bits are tested independently, so quarters = 5 writes q1 and q4 and leaves q2 and q8. Bits
// above 8 have no effect.
void SetQuarterValue(unsigned int quarters, char value, char& q1, char& q2, char& q4, char& q8) {
    if (quarters & 1u) q1 = value;
    if (quarters & 2u) q2 = value;
    if (quarters & 4u) q4 = value;
    if (quarters & 8u) q8 = value;
}

} // namespace Vorn
