/*
 * Forwards debug drawing and portal switches to the QIB back end, converting coordinates and
 * colours to the form each call takes; no state is kept here.
 */
#include "Vorn/WorldManager.h"

#include "Vorn/PS2/QIBDebugDraw.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBLines.h"
#include "Vorn/PS2/QIBPackages.h"

namespace Vorn {

unsigned int ColourWord(const Colour& c) { return c.value; }

void WorldManager::DebugLine(const MathLib::Vec3f& from, const MathLib::Vec3f& to, const Colour& colour) {
    QIBDrawLine(MathLib::Vec4f{from.x, from.y, from.z, 1.0f}, MathLib::Vec4f{to.x, to.y, to.z, 1.0f},
                colour.ToVec4f() * 255.0f);
}

void WorldManager::DebugText(const char* text, float x, float y, const Colour& colour) {
    const unsigned int w = ColourWord(colour);
    QIBDebugText(text, int(x), int(y * 0.5f), 1.2f, int((w >> 16) & 0xFF), int((w >> 8) & 0xFF), int(w & 0xFF),
                 int(w >> 24));
}

void WorldManager::DebugDrawBounds(const MathLib::BBox3& box, const MathLib::Matrix& m, const Colour& colour) {
    QIBDrawBounds(box, m, int(ColourWord(colour)));
}

void WorldManager::SetPortalInfo(int count, bool* open) {
    QIBSetPortalInfo(count, open);
}

} // namespace Vorn
