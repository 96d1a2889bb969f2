// The engine's visibility manager for the loaded map, with the per-cell flags
// the back end's map drawing reads. The engine calls these from its map
// load, its reset and its per-view render.
#pragma once

#include "Vorn/PVS.h"

namespace Vorn {

class ICamera;
class IFileManager;

// Deletes the current manager and its cell flags (map load and reset).
void PVSForgetMap();
// Opens the map's portal file in the open archive (the map name with its
// last three characters replaced by "ptl") and builds the manager from it;
// without the file the map has no manager.
void PVSLoadMap(IFileManager* files, const char* mapName);
// When the camera's scene request has bit 0x1: Process with the camera's
// matrices, the cell flags from IsCellVisible, then the visibility of every
// model instance that does not ignore the system.
void PVSRenderView(ICamera* camera);

// The current map's manager, or null; the per-cell flags and their count.
PVSManager* GetEnginePVSManager();
const bool* GetEnginePVSCellFlags();
int GetEnginePVSCellCount();

} // namespace Vorn
