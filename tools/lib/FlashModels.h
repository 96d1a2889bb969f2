// The muzzle flashes: one model under each flash name the weapons use, first
// and third person (the shotgun's, the machine gun's and the assault
// rifle's), each a bright star of quads in the space of the bone it is
// placed on: a square across the muzzle and two crossed quads along +z.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/MeshWriter.h"
#include "tools/lib/QibWriter.h"

namespace tools {

// The six flash model names.
std::vector<std::string> FlashModelNames();
// The triangles of one flash (both faces of every quad); the third-person
// flash is half again as large.
std::vector<MeshVertex> FlashMesh(bool thirdPerson);
// The model record's content of one flash: its mesh drawn additively,
// after the solid meshes, without writing depth.
QibWriter::ModelContent FlashModel(bool thirdPerson);
// Adds the six models to the package (multi-models, as ".mtxt" names are
// found), over one record for each person.
void AddFlashModels(QibWriter& w);

} // namespace tools
