// Level geometry: the archive named after the geometry file, with its paired
// package, whose entries (the collision file among them) are registered into
// a resource pool.
#include "Vorn/FileManager.h"
#include "Vorn/PVSEngineHook.h"
#include "Vorn/Vorn.h"
#include "core/DbgPrint.h"
#include "core/ResourceManager.h"

namespace Vorn {

bool IVorn::LoadMapFile(const RsrcManager::ResourceHandle& handle) {
    IFileManager* files = GetFileManager();
    if (!files || !handle.name) return false;
    PVSForgetMap(); // visibility: the previous map's manager goes (map load step 2)
    // The file manager adds ".wad" to the archive and ".qib" to its package.
    IWad* wad = files->OpenWAD(handle.name, kResourceMap, kOpenWadWithPackage);
    if (!wad) {
        DbgPrint("LoadMapFile: %s.wad did not open\n", handle.name);
        return false;
    }
    wad->RegisterResources(this, handle.pool, false);
    PVSLoadMap(files, handle.name); // visibility: the portal file (map load step 10)
    files->CloseWAD();
    return true;
}

} // namespace Vorn
