// The bullet holes rounds leave on the demo levels' surfaces: one 16 x 16
// texture per decal shader name the impact table names (the concrete hole
// "Fx\\bullet-holes\\concrete_1.shader" and the rest), a dark round hole
// with a soft rim in its alpha, tinted by the surface it is named after.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/QibWriter.h"

namespace tools {

// The decal shader names of the impact table's rows, once each, in the
// table's order.
std::vector<std::string> BulletHoleShaderNames();
// The hole of that shader name (a name it does not know: a grey hole).
QibImage BulletHoleTexture(const std::string& shaderName);

} // namespace tools
