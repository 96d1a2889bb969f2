#include "Vorn/PS2/QIBTriangles.h"

namespace Vorn {

namespace {
DecalManager* decalManager = nullptr;
} // namespace

void QIBRegisterDecalManager(DecalManager* manager) { decalManager = manager; }
DecalManager* QIBGetDecalManager() { return decalManager; }

} // namespace Vorn
