// The bridge's registrations of the triangle pool and the decal source the
// frame draws from.
#pragma once

namespace Vorn {

class DecalManager;
struct QIBTriInfo;

// The decal source (null unregisters).
void QIBRegisterDecalManager(DecalManager* manager);
DecalManager* QIBGetDecalManager();

} // namespace Vorn
