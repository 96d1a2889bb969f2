/*
 * Builds the demo's particle effects as trees of FxNode objects and paints the textures they draw
 * with. Small helpers each make one node (emitter, renderer, colour, size, motion), System joins
 * them into a whole effect, and DemoEffects lists the finished ones under their file names. The
 * look-ups by file name search that list, which is built anew at each call, so no state is kept
 * between calls. Textures are painted separately, from the name alone, so an effect and its image
 * are tied together only by the spelling of the texture name.
 */
#include "tools/lib/DemoEffects.h"

#include <cmath>
#include <set>

namespace tools {

namespace {

using Members = std::vector<std::pair<std::string, FxNode>>;

// Filled by position in the table below, so the order of the fields matters: {20, 0, 0.3f, 0.6f,
// 15} is a frequency of 20, a period of 0, speeds from 0.3 to 0.6 metres per second and a spread
// of 15 degrees.
struct Emitter {
    float frequency, period, minVelocity, maxVelocity, spread;
};

// Both emitter kinds take the same six members and differ only in the object's name; the
// distribution is the same 1 for all effects.
FxNode PointEmitter(const char* kind, Emitter e) {
    return FxObject(kind, {{"emissionFrequency", FxFloat(e.frequency, "Hertz")},
                           {"emissionPeriod", FxFloat(e.period, "Hertz")},
                           {"minVelocity", FxFloat(e.minVelocity, "MetresPerSecond")},
                           {"maxVelocity", FxFloat(e.maxVelocity, "MetresPerSecond")},
                           {"spread", FxFloat(e.spread, "Degrees")},
                           {"distribution", FxFloat(1.0f)}});
}
FxNode Axial(Emitter e) {
    return PointEmitter("AxialPointEmitter", e);
}
FxNode Radial(Emitter e) {
    return PointEmitter("RadialPointEmitter", e);
}

FxNode Renderer(const char* name) {
    return FxObject(name, {});
}
// Only the two channels vary between callers; the axes are constants and both vectors stay zero.
FxNode Billboard(const char* fixedChannel, const char* alignedChannel) {
    return FxObject("BillboardRenderer",
                    {{"fixedAxis", FxEnum("Effects::VornBillboardParticleRenderer::Axis",
                                          "Effects::VornBillboardParticleRenderer::POSITIVE_Y_AXIS")},
                     {"alignedAxis", FxEnum("Effects::VornBillboardParticleRenderer::Axis",
                                            "Effects::VornBillboardParticleRenderer::POSITIVE_Z_AXIS")},
                     {"fixedChannel", FxEnum("Effects::ChannelID", fixedChannel)},
                     {"alignedChannel", FxEnum("Effects::ChannelID", alignedChannel)},
                     {"fixedVector", FxVec3(0, 0, 0)},
                     {"alignedVector", FxVec3(0, 0, 0)}});
}

FxNode FadingColour(float r, float g, float b, float seconds) {
    return FxObject("FadingColourAttribute",
                    {{"startColour", FxRgb(r, g, b)}, {"fadeTime", FxFloat(seconds, "Seconds")}});
}
FxNode FadingAlpha(float r, float g, float b, float alpha, float seconds) {
    return FxObject("FadingAlphaAttribute", {{"colour", FxRgb(r, g, b)},
                                             {"startAlpha", FxFloat(alpha)},
                                             {"fadeTime", FxFloat(seconds, "Seconds")}});
}
FxNode ConstantColour(float r, float g, float b, float a) {
    return FxObject("ConstantColourAttribute", {{"colour", FxRgba(r, g, b, a)}});
}
FxNode Size(float metres) {
    return FxObject("ConstantSizeAttribute", {{"size", FxFloat(metres, "Metres")}});
}
FxNode FadingSize(float start, float seconds) {
    return FxObject("FadingSizeAttribute", {{"startSize", FxFloat(start)}, {"fadeTime", FxFloat(seconds, "Seconds")}});
}
FxNode Texture(std::string const& name) {
    return FxObject("ConstantTextureAttribute", {{"texture", FxResource("TextureResource", name)}});
}
FxNode Blend(const char* member) {
    return FxObject("ConstantBlendAttribute", {{"blend", FxEnum("Vorn::DatumBlendingValue", member)}});
}
// Gravity acts along y alone: the table gives -970 for a downward pull and 0 for none.
FxNode Projectile(float gy) {
    return FxObject("ProjectileAttribute", {{"gravity", FxVec3(0, gy, 0)}});
}
FxNode Fluid(float gy, float drag, float bouyancy) {
    return FxObject("FluidMotionAttribute",
                    {{"gravity", FxVec3(0, gy, 0)}, {"drag", FxFloat(drag)}, {"bouyancy", FxFloat(bouyancy)}});
}
// Turbulence and the two points are fixed here; the callers choose just the current and its gusts.
FxNode Current(float x, float y, float z, float gust, float gustHz) {
    return FxObject("DirectionalCurrentAttribute", {{"current", FxVec3(x, y, z)},
                                                    {"turbulence", FxFloat(0.0001f)},
                                                    {"gustStrength", FxFloat(gust)},
                                                    {"gustFrequency", FxFloat(gustHz)},
                                                    {"stillPoint", FxVec3(0, 0, 0)},
                                                    {"windyPoint", FxVec3(0, 0, 0)}});
}
FxNode Plane(bool rebound, float strength) {
    return FxObject("PlaneCollisionAttribute", {{"rebound", FxBool(rebound)}, {"reboundStrength", FxFloat(strength)}});
}
FxNode Lifetime(float seconds) {
    return FxObject("ConstantLifetimeAttribute", {{"lifetime", FxFloat(seconds, "Seconds")}});
}

// The caller builds the nodes, while the texture and blend come as plain names and are wrapped
// here. An empty misc list still writes the miscAttributes member, as an empty array.
FxNode System(FxNode renderer, FxNode emitter, FxNode colour, FxNode size, std::string const& texture,
              const char* blend, FxNode movement, std::vector<FxNode> misc) {
    return FxObject("SimpleParticleSystem",
                    {{"renderer", std::move(renderer)},
                     {"emitter", std::move(emitter)},
                     {"colour", std::move(colour)},
                     {"size", std::move(size)},
                     {"texture", Texture(texture)},
                     {"blend", Blend(blend)},
                     {"movement", std::move(movement)},
                     {"miscAttributes", FxArray("Array<Effects::IParticleAttribute*>", std::move(misc))}});
}

const char kAlpha[] = "Vorn::BLENDING_ALPHA";
const char kAdditive[] = "Vorn::BLENDING_ADDITIVE";

// These spellings serve three uses: the resource named in an effect's tree, the texture field of
// its entry, and the comparison in DemoEffectTexture that picks the shape. They are built at
// start-up, so the functions below must not be called from another file's static initialisers.
const std::string kSmoke = "particles\\smoke.tga";
const std::string kSpark = "particles\\spark.tga";
const std::string kGas = "particles\\gas.tga";
const std::string kFlash = "particles\\flash.tga";
const std::string kBlood = "particles\\blood.tga";

} // namespace

// Each entry names its texture twice, in the texture field and within the tree. The two must
// agree: DemoEffectTextureNames gathers the field, while the stored text refers to the one in the
// tree. Level 0-30 refers to its effects by these file names, so renaming one here means renaming
// it there too.
std::vector<DemoEffect> DemoEffects() {
    std::vector<DemoEffect> out;
    out.push_back({"particles\\smoke_column.particlesystem", kSmoke,
                   System(Renderer("PointSpriteRenderer"), Axial({20, 0, 0.3f, 0.6f, 15}),
                          FadingAlpha(0.6f, 0.6f, 0.6f, 0.5f, 3), Size(0.4f), kSmoke, kAlpha,
                          Fluid(-970, 0.5f, 0.05f), {Current(40, 0, 0, 0, 0)})});
    out.push_back({"particles\\sparks.particlesystem", kSpark,
                   System(Renderer("StretchyRenderer"), Axial({80, 0, 3, 5, 40}), FadingColour(1, 0.7f, 0.2f, 1),
                          Size(0.03f), kSpark, kAdditive, Projectile(-970), {Plane(true, 0.4f)})});
    // Alpha and size both fade over 4 seconds, so they run out together. The start size of 60 is
    // written without a unit, unlike the metres of the constant sizes.
    out.push_back({"particles\\gas_cloud.particlesystem", kGas,
                   System(Billboard("Effects::CAMERA_X", "Effects::CAMERA_Z"), Radial({15, 0, 0.2f, 0.4f, 10}),
                          FadingAlpha(0.4f, 0.8f, 0.3f, 0.35f, 4), FadingSize(60, 4), kGas, kAlpha,
                          Fluid(0, 0.3f, 0), {Current(0, 0, 30, 0.5f, 0.5f)})});
    // The script of level 0-30 times its switch-offs to the frame after the emitter's period runs
    // out, so a change to the period here, or to that of the blood spray, needs those waits
    // checked again.
    out.push_back({"particles\\muzzle_flash.particlesystem", kFlash,
                   System(Renderer("LimitedSizePointSpriteRenderer"), Axial({600, 0.05f, 2, 4, 10}),
                          FadingColour(1, 0.9f, 0.5f, 0.1f), Size(0.15f), kFlash, kAdditive, Projectile(0), {})});
    // The one effect whose colour has no fade time, so it carries a lifetime of 2 seconds instead.
    // Its plane doesn't rebound, though the strength is still written.
    out.push_back({"particles\\blood_spray.particlesystem", kBlood,
                   System(Renderer("PointSpriteRenderer"), Axial({200, 0.2f, 1.5f, 3, 25}),
                          ConstantColour(0.5f, 0, 0, 1), Size(0.05f), kBlood, kAlpha, Projectile(-970),
                          {Plane(false, 0.25f), Lifetime(2)})});
    // Shares the smoke texture with the smoke column but blends it differently, so one texture can
    // belong to several files.
    out.push_back({"particles\\placed_test.particlesystem", kSmoke,
                   System(Renderer("PointSpriteRenderer"), Axial({10, 0, 0.5f, 1, 30}), FadingColour(1, 1, 1, 1),
                          Size(0.1f), kSmoke, "Vorn::BLENDING_ALPHA_ADDITIVE", Projectile(-970), {})});
    // This entry and the next have no "particles\\" folder in their names, and must be looked up
    // without it.
    out.push_back({"enemy_armour_hit_sparks.particlesystem", kSpark,
                   System(Renderer("StretchyRenderer"), Axial({400, 0.05f, 2, 4, 30}), FadingColour(1, 0.5f, 0.1f, 0.4f),
                          Size(0.02f), kSpark, kAdditive, Projectile(-970), {Plane(true, 0.3f)})});
    out.push_back({"lightfitting_sparks.particlesystem", kSpark,
                   System(Renderer("StretchyRenderer"), Axial({300, 0.1f, 1, 2, 60}), FadingColour(1, 0.8f, 0.3f, 0.6f),
                          Size(0.02f), kSpark, kAdditive, Projectile(-970), {Plane(true, 0.3f)})});
    return out;
}

// The whole name must match, including case and backslashes. When nothing does, the result has an
// empty file and texture as well as an empty tree, which callers can test for.
DemoEffect DemoEffectNamed(std::string const& file) {
    for (DemoEffect& e : DemoEffects())
        if (e.file == file) return e;
    return {};
}

std::string DemoEffectText(std::string const& file) {
    return WriteFxps(DemoEffectNamed(file).tree);
}

// An unlisted name is no error: it gets the soft disc, as "Particles\\particle_explo_1.tga" does.
// The comparison minds case: the burst textures begin with "Particles", those of the effects with
// "particles".
QibImage DemoEffectTexture(std::string const& name) {
    // Sparks and flashes are small hard dots; smoke, gas and blood soft
    // discs (the colour comes from the effect's attributes).
    const bool hard = name == kSpark || name == kFlash || name == "Particles\\particle_1.tga" ||
                      name == "Particles\\particle_2.tga";
    // Smoke puffs are wisps, never opaque: a cloud of many still shows what
    // is behind it. The first (a placed plume's steam, few puffs in a
    // column) is the thicker; the second is the blasts' and the grenade
    // clouds' puff, of which a fireball lays some ten over its heart, each
    // darkening by up to three quarters of the texture's alpha: that wisp
    // stays thin (a fifth at its centre, fading smoothly to its rim) or the
    // heart of the cloud comes out solid.
    const bool puff = name == "Particles\\particle_smoke_1.tga";
    const bool wisp = name == "Particles\\particle_smoke_2.tga";
    constexpr unsigned size = 32;
    QibImage img;
    img.format = 0;
    img.width = img.height = size;
    img.texels.resize(std::size_t(size) * size * 4);
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x) {
            // Measured at the texel's centre and scaled to -1..1, which keeps the disc symmetric:
            // x = 0 gives -0.96875 and x = 31 gives +0.96875. In the corners r exceeds 1, where
            // each shape below gives 0.
            const float dx = (float(x) + 0.5f) / float(size) * 2.0f - 1.0f;
            const float dy = (float(y) + 0.5f) / float(size) * 2.0f - 1.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            float a = 0.0f;
            // The hard dot is full up to 0.6 and falls in a straight line to nothing at 0.8, so r
            // = 0.7 gives one half. The soft disc is full up to 0.3; dividing by 0.49, the square
            // of 0.7, makes its slope start at exactly 1 there, so no ring shows, and r = 0.65
            // gives a quarter.
            if (hard)
                a = r < 0.6f ? 1.0f : r < 0.8f ? (0.8f - r) / 0.2f : 0.0f;
            else if (puff || wisp)
                a = r >= 1.0f ? 0.0f : (puff ? 0.6f : 0.2f) * (1.0f - r * r) * (1.0f - r * r);
            else
                a = r >= 1.0f ? 0.0f : r <= 0.3f ? 1.0f : (1.0f - r) * (1.0f - r) / 0.49f;
            std::uint8_t* t = &img.texels[(std::size_t(y) * size + x) * 4];
            t[0] = t[1] = t[2] = 0xFF;
            // Full alpha is 128 on the PS2, not 255, so a value of 0.5 is stored as 64.
            t[3] = std::uint8_t(std::lround(128.0f * a));
        }
    return img;
}

// The set drops repeats and sorts: the smoke column, the sparks and the placed test give just the
// smoke and spark textures. Files that match no effect add nothing.
std::vector<std::string> DemoEffectTextureNames(std::vector<std::string> const& files) {
    std::set<std::string> names;
    for (std::string const& f : files) {
        DemoEffect e = DemoEffectNamed(f);
        if (!e.texture.empty()) names.insert(e.texture);
    }
    return {names.begin(), names.end()};
}

// The position in the list is the texture type, so the names must not be sorted or regrouped. In
// DemoEffectTexture the first and third come out as hard dots, the second as the thicker puff, the
// fourth as the thin wisp and the last as a soft disc.
std::vector<std::string> DemoBurstTextureNames() {
    return {"Particles\\particle_1.tga", "Particles\\particle_smoke_1.tga", "Particles\\particle_2.tga",
            "Particles\\particle_smoke_2.tga", "Particles\\particle_explo_1.tga"};
}

} // namespace tools
