// The cloth's strips: for each column pair one strip down the grid.
#include "Vorn/ZUVCloth.h"

#include "Vorn/PS2/QIBPackages.h"
#include "backend/texture.h"

namespace Vorn {

namespace {
std::uint32_t ClothColourRegister(std::uint32_t colour) {
    // Bytes 3, 0, 1, 2 of the packed colour in bits 24, 16, 8, 0, and bit 31.
    return (colour >> 24 & 0xff) << 24 | (colour & 0xff) << 16 | (colour >> 8 & 0xff) << 8 | (colour >> 16 & 0xff) |
           1u << 31;
}
// The record of the bridge's texture of that name and number, or 0 (the
// empty texture) for a null name or one not found.
std::uint32_t TextureRecord(const char* name, int number) {
    if (!name) return 0;
    auto* t = dynamic_cast<TPhysicalTexture*>(QIBFindTexture(name, number));
    return t ? t->RecordAddress() : 0;
}
std::int8_t NormalByte(float v) {
    return static_cast<std::int8_t>(static_cast<int>(v * -127.0f));
}
} // namespace

void ZUVClothPlatSpec::SetColour(Colour c) {
    ZUVClothCommon::SetColour(c);
    strips.materialColour = ClothColourRegister(colour);
    object.SetMaterialColour(strips.materialColour);
}

void ZUVClothPlatSpec::SetShader(const char* name, int number) {
    strips.texture = name ? name : "";
    strips.textureNumber = name ? number : 0;
    object.SetTexture(TextureRecord(name, number));
}

void ZUVClothPlatSpec::Enable(bool on) {
    ZUVClothCommon::Enable(on);
    strips.visible = on;
    object.SetVisible(on);
}

void ZUVClothPlatSpec::PlatformSpecific_Init() {
    strips.stripLength = 2 * length;
    CreateModelData();
}

// A second Initialize replaces the first object's strips.
void ZUVClothPlatSpec::CreateModelData() {
    strips.created = true;
    strips.materialColour = ClothColourRegister(colour);
    object.Create(width - 1, strips.stripLength, true);
    object.SetMaterialColour(strips.materialColour);
    object.SetTexture(TextureRecord(strips.texture.empty() ? nullptr : strips.texture.c_str(), strips.textureNumber));
    SetTriangleStrips();
}

void ZUVClothPlatSpec::SetTriangleStrips() {
    for (auto& strip : strips.positions)
        for (auto& v : strip) v = {0, 0, 0};
    for (auto& strip : strips.uvs)
        for (auto& v : strip) v = 0;
    for (auto& strip : strips.normals)
        for (auto& v : strip) v[0] = v[1] = v[2] = 0;
}

void ZUVClothPlatSpec::PlatformSpecific_Update() {
    strips.referencePoint = grid[width / 2][length / 2].position;
    strips.lightRadius = radius;
    // A vertex's u follows its column and v its row: each worked out once.
    std::uint32_t us[kGrid], vs[kGrid];
    for (int column = 0; column < width; ++column)
        us[column] = static_cast<std::uint32_t>(static_cast<float>(column) / static_cast<float>(width - 1) * 4095.99f);
    for (int row = 0; row < length; ++row)
        vs[row] = static_cast<std::uint32_t>(static_cast<float>(row) / static_cast<float>(length - 1) * 4095.99f);
    for (int c = 0; c + 1 < width; ++c)
        for (int k = 0; k < strips.stripLength; ++k) {
            const int column = c + (k % 2), row = k / 2;
            const CClothPoint& p = grid[column][row];
            strips.positions[c][k] = p.position;
            strips.uvs[c][k] = (us[column] & 0xffff) << 16 | (vs[row] & 0xffff);
            strips.normals[c][k][0] = NormalByte(p.normal.x);
            strips.normals[c][k][1] = NormalByte(p.normal.y);
            strips.normals[c][k][2] = NormalByte(p.normal.z);
        }
    SendStrips();
}

// The strips into the back-end object's packet, its culling sphere and its
// lights.
void ZUVClothPlatSpec::SendStrips() {
    if (!object.Created()) return;
    for (int c = 0; c + 1 < width; ++c)
        for (int k = 0; k < strips.stripLength; ++k) {
            object.SetPosition(c, k, strips.positions[c][k]);
            const std::uint32_t uv = strips.uvs[c][k];
            object.SetTextureCoordinates(c, k, static_cast<std::int32_t>(uv >> 16), static_cast<std::int32_t>(uv & 0xffff));
            object.SetNormal(c, k, strips.normals[c][k][0], strips.normals[c][k][1], strips.normals[c][k][2]);
        }
    object.SetBounds(strips.referencePoint, strips.lightRadius);
    object.UpdateLights();
}

} // namespace Vorn
