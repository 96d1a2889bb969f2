// The back end's package layer as far as the file side needs it: loading a
// level's ".qib" package, resetting and unloading packages, and whether the
// package stream is idle. Until the back end exists a package is only looked
// for: a missing one is reported and loading goes on without it.
#pragma once

namespace Vorn {

bool QIBLoadQIBWad(const char* name, unsigned int flags);
void QIBLoadQIBWadAsynchronously(const char* name, unsigned int flags);
bool IsQIBStreamManagerIdle();
void QIBReset();
void QIBUnloadQIBWad(unsigned int flags);

// Tests: the package stream reports busy for the next n idle checks.
void QIBSetBusyChecks(int n);
// The last package asked for and its flags (tests).
const char* QIBLastPackage();
unsigned int QIBLastFlags();

} // namespace Vorn
