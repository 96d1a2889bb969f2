// The engine's world manager: debug lines, boxes and screen text through the
// bridge, and the world switches.
#pragma once

#include "Vorn/Render.h"

namespace Vorn {

// The colour word 0xAARRGGBB of a colour.
unsigned int ColourWord(const Colour& colour);

class WorldManager : public IWorldManager {
public:
    void DebugLine(const MathLib::Vec3f& from, const MathLib::Vec3f& to, const Colour& colour) override;
    // Nothing on this platform.
    void VertexColourLine(const MathLib::Vec3f&, const MathLib::Vec3f&, const Colour&, const Colour&) override {}
    void VertexColourLine2D(const MathLib::Vec2f&, const MathLib::Vec2f&, const Colour&, const Colour&) override {}
    // Queued for the frame at (x, y / 2) in field lines, scale 1.2; the
    // printer takes red, green, blue, alpha.
    void DebugText(const char* text, float x, float y, const Colour& colour) override;
    void DebugDrawBounds(const MathLib::BBox3& box, const MathLib::Matrix& m, const Colour& colour) override;
    IPVSManager* GetPVSManager() override { return nullptr; }
    void DebugLine2D(const MathLib::Vec2f&, const MathLib::Vec2f&, const Colour&) override {}
    void EnableWorldRendering(bool on) override { worldRenderingEnabled = on; }
    bool IsWorldRenderingEnabled() const override { return worldRenderingEnabled; }
    void SetPortalInfo(int count, bool* open) override;

private:
    // The world is drawn until the game says otherwise.
    bool worldRenderingEnabled = true;
};

} // namespace Vorn
