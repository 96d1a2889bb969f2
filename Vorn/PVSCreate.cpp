// Until the portal reader is in, no portal file yields a visibility manager:
// maps load without culling.
#include "Vorn/PVS.h"

namespace Vorn {

IPVSManagerInternal* IPVSManagerInternal::Create(IFile*) {
    return nullptr;
}

} // namespace Vorn
