// The back end's package layer as the file side reaches it: loading a
// level's ".qib" package, unloading and resetting packages, whether the
// package stream is idle, and the lookups of models, multi-models and
// textures in the loaded layers.
#pragma once

#include <cstdint>

class TTextureBase;

namespace Vorn {

// Loads a package synchronously; true when it is in memory. Before the back
// end runs, a package is only looked for (a missing one is reported).
bool QIBLoadQIBWad(const char* name, unsigned int flags);
void QIBLoadQIBWadAsynchronously(const char* name, unsigned int flags);
bool IsQIBStreamManagerIdle();
void QIBReset();
void QIBUnloadQIBWad(unsigned int flags);
// The layer the last package load used (out of -16..16 when it was refused
// or the back end is not running).
int QIBLastLoadLayer();

// Lookups in one layer, or in all 33 from -16 up when handle is 0xF00:
// catalogs in filing order, entries in order, names compared as file names.
// Models and multi-models: the record in bus memory; textures: the object.
void* QIBFindSingleModel(const char* name, int handle);
void* QIBFindMultiModel(const char* name, int handle);
TTextureBase* QIBFindTexture(const char* name, int handle);
// The same texture's live handle (backend/qibobjects), or 0.
std::uint32_t QIBFindTextureHandle(const char* name, int handle);

// The portal switches: a count and one bool per portal (the caller keeps
// the array). Kept in the game data, which hands them to each map whose
// layer starts later, and given to the maps in both map slots now.
void QIBSetPortalInfo(int count, bool* open);

// Tests: the package stream reports busy for the next n idle checks.
void QIBSetBusyChecks(int n);
// The last package asked for and its flags (tests).
const char* QIBLastPackage();
unsigned int QIBLastFlags();
void QIBClearLastPackage();

} // namespace Vorn
