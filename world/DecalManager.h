// World decals: randomly rotated quads laid on level surfaces and handed to
// the renderer's decal store. The game side keeps no decal data.
#pragma once

#include "Components/MathLib/MathLib"

class DecalManager {
public:
    DecalManager();
    ~DecalManager();
    DecalManager(const DecalManager&) = delete;
    DecalManager& operator=(const DecalManager&) = delete;
    // Empties the renderer's decal store.
    void Clear();
    // Adds at most one decal: a quad around the point whose four corners all
    // have a surface under them (rays with the caller's flags word).
    void Add(const char* shader, const MathLib::Vec3f& point, const MathLib::Vec3f& normal, const MathLib::Vec2f& size,
             unsigned int rayFlags);
};

// The four corners of a decal quad around the point, one normal length off
// the surface: h + w, h - w, -h - w, -h + w.
void CreateDecal(const char* shader, const MathLib::Vec3f& point, const MathLib::Vec3f& normal,
                 const MathLib::Vec2f& size, MathLib::Vec3f* corners);
