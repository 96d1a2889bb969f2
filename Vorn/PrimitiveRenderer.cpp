// The point-sprite and quad-list renderers (see PrimitiveRenderer.h).
#include "Vorn/PrimitiveRenderer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBLights.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/PS2/QIBPointSprites.h"
#include "Vorn/PS2/QIBTriangles.h"
#include "Vorn/Vorn.h"
#include "Vorn/VornInternal.h"
#include "backend/qibobjects.h"
#include "backend/texture.h"
#include "core/CRand.h"
#include "platform/ee/kernel.h"

namespace Vorn {

// Draws point sprites and quad lists whose vertices a source object writes straight into the
// renderer's own buffers. Each renderer joins the post-world set on construction, and its Render
// acts only in the pass with flag 8. There BeginGeometry opens the exchange, GetGeometry is called
// repeatedly for batches, each drawn as it arrives, and EndGeometry closes it. Batches are
// appended: the stream offset moves on after each one, so the capacity covers a whole Render and a
// source must ask for its stream pointers again before each batch. The tables of elements, streams
// and states describe the memory layout and the settings to callers.
std::uint32_t QuadRunAlpha(std::uint32_t packedColour) {
    // The top byte is the alpha; one more bit of shift halves it to 0 to 127, so 0xFF gives 127
    // and 0x80 gives 64.
    return packedColour >> 25;
}

namespace {

// Offsets count from the start of each element's own stream. The point size is at 0 although it
// lies at byte 12 of a position, because GetVertexStreamBuffer(1) has already added the 12.
const VertexDataElement kPositionElements[] = {{DATUM_POSITION, DATUM_TYPE_VEC3F, 0}};
const VertexDataElement kSizeElements[] = {{DATUM_POINT_SIZE, DATUM_TYPE_FLOAT, 0}};
const VertexDataElement kColourElements[] = {{DATUM_COLOUR, DATUM_TYPE_PACKED_COLOUR, 0}};
const VertexDataElement kVertexElements[] = {{DATUM_POSITION, DATUM_TYPE_VEC3F, 0},
                                             {DATUM_COLOUR, DATUM_TYPE_PACKED_COLOUR, 12},
                                             {DATUM_TEXCOORD, DATUM_TYPE_VEC2F, 16}};
const StateElement kPointSpriteState[] = {{DATUM_TEXTURE, DATUM_TYPE_TEXTURE}, {DATUM_BLENDING, DATUM_TYPE_INT}};
const StateElement kQuadState[] = {{DATUM_TEXTURE, DATUM_TYPE_TEXTURE},
                                   {DATUM_BLENDING, DATUM_TYPE_INT},
                                   {DATUM_LIGHTING_MODE, DATUM_TYPE_INT},
                                   {DATUM_LIGHTING_POSITION, DATUM_TYPE_VEC3F},
                                   {DATUM_LIGHTING_RADIUS, DATUM_TYPE_FLOAT}};

// Texture and blending are set and read as ints.
bool IsIntDatum(int datum, int type) {
    // The state tables list the texture under its own type, but the accessors take it as an int,
    // so a query with DATUM_TYPE_TEXTURE is not owned.
    return type == DATUM_TYPE_INT && (datum == DATUM_TEXTURE || datum == DATUM_BLENDING);
}

// A handle without a pool searches every package.
int PackageFlags(const RsrcManager::ResourceHandle& handle) {
    return handle.pool ? static_cast<int>(handle.pool->packageFlags)
                       : static_cast<int>(RsrcManager::ResourcePool::kAllPackages);
}

// The first test fails for a value that is not a number, which therefore becomes 0.
float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

} // namespace

// Element count, then the bytes of the elements. The quad vertex is 12 bytes of position, 4 of
// colour and 8 of texture coordinates, 24 in all; counts and sizes must follow the tables above.
const VertexDataDefinition Position_definition{kPositionElements, 1, 12};
const VertexDataDefinition Size_definition{kSizeElements, 1, 4};
const VertexDataDefinition Colour_definition{kColourElements, 1, 4};
const VertexDataDefinition Vertex_definition{kVertexElements, 3, 24};
const StateDefinition PointSpriteState_definition{kPointSpriteState, 2};
const StateDefinition State_definition{kQuadState, 5};

namespace {
// The second number is the step between vertices. Positions and sizes share one Vec4f array, the
// size being its w, so both step by 16 bytes although they hold 12 and 4.
const StreamElement kPointSpriteStreams[] = {
    {&Position_definition, 16}, {&Size_definition, 16}, {&Colour_definition, 4}};
const StreamElement kQuadStreams[] = {{&Vertex_definition, 24}};
} // namespace

const StreamDefinition PointSpriteStream_definition{kPointSpriteStreams, 3};
const StreamDefinition Stream_definition{kQuadStreams, 1};

// ---- defaults shared by both renderers ----

bool PrimitiveRendererBase::GetDatumDefault(int datum, int* out) const {
    // Owns is the derived renderer's answer, so one set of defaults serves both. On false, out is
    // left untouched.
    if (!out || !Owns(datum, DATUM_TYPE_INT)) return false;
    *out = datum == DATUM_TEXTURE ? -1 : 0;
    return true;
}

bool PrimitiveRendererBase::GetDatumDefault(int datum, float* out) const {
    if (!out || !Owns(datum, DATUM_TYPE_FLOAT)) return false;
    *out = 1.0f; // point size and lighting radius
    return true;
}

bool PrimitiveRendererBase::GetDatumDefault(int datum, MathLib::Vec3f* out) const {
    // Point sprites own no datum of this type, so they answer false here for every datum.
    if (!out || !Owns(datum, DATUM_TYPE_VEC3F)) return false;
    *out = MathLib::Vec3f{0.0f, 0.0f, 0.0f};
    return true;
}

// ---- point sprites ----

PointSpriteRenderer::PointSpriteRenderer(int capacity, int hintFlags)
    : capacity(capacity > 0 ? capacity : 0), hintFlags(hintFlags & 0xFFFF) {
    // A capacity below 0 has become 0. The spare element keeps the stream pointers inside the
    // allocation when the offset reaches the capacity.
    positions = new MathLib::Vec4f[std::size_t(this->capacity) + 1]();
    colours = new int[std::size_t(this->capacity) + 1]();
    gPostWorldRenderableSet.Add(this);
}

PointSpriteRenderer::~PointSpriteRenderer() {
    // Leaves the set before the buffers go, since the set was given this object's own pointer.
    gPostWorldRenderableSet.Remove(this);
    delete[] positions;
    delete[] colours;
}

bool PointSpriteRenderer::Owns(int datum, int type) const {
    return IsIntDatum(datum, type) || (type == DATUM_TYPE_FLOAT && datum == DATUM_POINT_SIZE);
}

// The value is stored unchecked; a texture handle is resolved only in Render.
bool PointSpriteRenderer::SetState(int datum, int value) {
    if (datum == DATUM_TEXTURE) texture = value;
    else if (datum == DATUM_BLENDING) blending = value;
    else return false;
    return true;
}

// Pointers start at the current batch, not at the start of the buffer. Streams 0 and 1 interleave:
// a full Vec4f written through stream 0 also overwrites the size.
void* PointSpriteRenderer::GetVertexStreamBuffer(int stream) {
    switch (stream) {
    case 0: return positions + streamOffset;
    case 1: return reinterpret_cast<std::uint8_t*>(positions + streamOffset) + 12;
    case 2: return colours + streamOffset;
    default: return nullptr;
    }
}

int PointSpriteRenderer::FindMaterial(const RsrcManager::ResourceHandle&) {
    scePrintf("ERROR: QuadListRenderer::FindMaterial: Not implemented yet (ever?).\n");
    return -1;
}

// Gives a texture handle as an int, with the lookup's 0 turned into -1, the value Render takes as
// no texture. The quad renderer's FindTexture gives a material instead, so the two results are not
// interchangeable.
int PointSpriteRenderer::FindTexture(const RsrcManager::ResourceHandle& handle) {
    if (!handle.name) return -1;
    const std::uint32_t t = QIBFindTextureHandle(handle.name, PackageFlags(handle));
    return t ? static_cast<int>(t) : -1;
}

PrimitiveTextureSet PointSpriteRenderer::FindTextures(const RsrcManager::ResourceHandle&) {
    scePrintf("ERROR: QuadListRenderer::FindTextures: Not implemented yet.\n");
    return PrimitiveTextureSet();
}

const MathLib::BBox3& PointSpriteRenderer::GetBounds() const {
    static const MathLib::BBox3 emptyBoundingBox(MathLib::Vec3f{0.0f, 0.0f, 0.0f}, MathLib::Vec3f{0.0f, 0.0f, 0.0f});
    return emptyBoundingBox;
}

void PointSpriteRenderer::Render(unsigned int flags) {
    if (!(flags & 8) || !source) return;
    if (!source->BeginGeometry(this, nullptr)) return;
    drawn = 0;
    streamOffset = 0;
    // No texture (-1) or one whose package has gone draws with the white one.
    TTexture* t = nullptr;
    // Resolved once, after BeginGeometry: a texture the source sets there counts for this Render,
    // one set during GetGeometry waits for the next. Blending is read again for each batch.
    if (texture != -1)
        t = dynamic_cast<TTexture*>(
            static_cast<TTextureBase*>(QibObject(static_cast<std::uint32_t>(texture), QibFamily::Texture)));
    while (!source->IsGeometryFinished()) {
        // What is left for the whole Render: with a capacity of 100 and two batches of 40 drawn,
        // the third is offered 20 and is written from sprite 80.
        const int room = capacity - drawn;
        int n = source->GetGeometry(room, 0);
        if (n <= 0) break;
        // A source answering more than the room it was given wrote no more.
        n = std::min(n, room);
        QIBRenderPointSprites(n, positions + streamOffset, colours + streamOffset, blending, t);
        ++batchCount;
        drawn += n;
        streamOffset += n;
    }
    // Stream pointers requested before the next batch loop, as in BeginGeometry, then start at the
    // beginning of the buffer.
    streamOffset = 0;
    source->EndGeometry();
}

// ---- quad lists ----

QuadListRenderer::QuadListRenderer(int capacity, int hintFlags)
    : capacity(capacity > 0 ? capacity : 0), hintFlags((hintFlags & 0xFFFF) | 0x10000) {
    // Room for four vertices a quad plus one spare vertex, zeroed: a capacity of 10 takes 40 * 24
    // + 24 = 984 bytes.
    vertices = new std::uint8_t[std::size_t(this->capacity) * 4 * kVertexBytes + kVertexBytes]();
    gPostWorldRenderableSet.Add(this);
}

QuadListRenderer::~QuadListRenderer() {
    gPostWorldRenderableSet.Remove(this);
    delete[] vertices;
}

bool QuadListRenderer::Owns(int datum, int type) const {
    return IsIntDatum(datum, type) || (type == DATUM_TYPE_INT && datum == DATUM_LIGHTING_MODE) ||
           (type == DATUM_TYPE_FLOAT && datum == DATUM_LIGHTING_RADIUS) ||
           (type == DATUM_TYPE_VEC3F && datum == DATUM_LIGHTING_POSITION);
}

bool QuadListRenderer::SetState(int datum, int value) {
    int* field = datum == DATUM_TEXTURE ? &texture
                 : datum == DATUM_BLENDING ? &blending
                 : datum == DATUM_LIGHTING_MODE ? &lightingMode
                                                : nullptr;
    if (!field) return false;
    // Only a real change raises the flag, so setting the same texture before each batch does not
    // make Render set the shader up again.
    if (*field != value) stateChanged = true;
    *field = value;
    return true;
}

bool QuadListRenderer::SetState(int datum, float value) {
    if (datum != DATUM_LIGHTING_RADIUS) return false;
    if (lightingRadius != value) stateChanged = true;
    lightingRadius = value;
    return true;
}

bool QuadListRenderer::SetState(int datum, const MathLib::Vec3f& value) {
    if (datum != DATUM_LIGHTING_POSITION) return false;
    if (lightingPosition.x != value.x || lightingPosition.y != value.y || lightingPosition.z != value.z)
        stateChanged = true;
    lightingPosition = value;
    return true;
}

void* QuadListRenderer::GetVertexStreamBuffer(int stream) {
    // The offset counts vertices, not quads, unlike the capacity.
    return stream == 0 ? vertices + std::size_t(streamOffset) * kVertexBytes : nullptr;
}

int QuadListRenderer::FindMaterial(const RsrcManager::ResourceHandle&) {
    scePrintf("ERROR: QuadListRenderer::FindMaterial: Not implemented.\n");
    return -1;
}

// Yields the triangle renderer's material number, which Render turns into a texture through
// QIBMaterialTexture. It needs the engine to exist already.
int QuadListRenderer::FindTexture(const RsrcManager::ResourceHandle& handle) {
    ITriangleRenderer* triangles = theVornEngine ? theVornEngine->GetTriangleRenderer() : nullptr;
    if (!triangles) {
        scePrintf("WARNING: Vorn/PS2/QuadRenderer/FindTexture: Couldn't find triangle renderer.\n");
        return -1;
    }
    return triangles->FindMaterial(handle);
}

PrimitiveTextureSet QuadListRenderer::FindTextures(const RsrcManager::ResourceHandle&) {
    scePrintf("ERROR: QuadListRenderer::FindTextures: Not implemented.\n");
    return PrimitiveTextureSet();
}

// Any lighting mode but 0 gives a cube around the light: position (1, 2, 3) and radius 2 give (-1,
// 0, 1) to (3, 4, 5). The result lives in a member, so the next call rewrites what an earlier
// reference shows.
const MathLib::BBox3& QuadListRenderer::GetBounds() const {
    const MathLib::Vec3f& p = lightingPosition;
    const float r = lightingRadius;
    if (lightingMode != 0)
        bounds = MathLib::BBox3(MathLib::Vec3f{p.x - r, p.y - r, p.z - r}, MathLib::Vec3f{p.x + r, p.y + r, p.z + r});
    else
        bounds = MathLib::BBox3(MathLib::Vec3f{0.0f, 0.0f, 0.0f}, MathLib::Vec3f{0.0f, 0.0f, 0.0f});
    return bounds;
}

// Blends two brightness samples over time instead of sampling on every call. A moved light or new
// radius therefore shows only from the next sample on, and fades in.
MathLib::Vec4f QuadListRenderer::LightingColour() {
    const MathLib::Vec4f at{lightingPosition.x, lightingPosition.y, lightingPosition.z, 0.0f};
    // A negative phase means no sample was taken yet. Both samples start equal, and the random
    // phase of 0 to 255/256 spreads the later sampling of different renderers over different
    // calls.
    if (lightingPhase < 0.0f) {
        newSample = oldSample = QIBBrightnessAtPoint(at, lightingRadius);
        lightingPhase = float(crand::Rand() & 255) / 256.0f;
    }
    // A full blend takes about 100 calls. At its end the new sample becomes the old one while the
    // phase falls back to near 0, so the colour does not jump.
    lightingPhase += 0.01f;
    if (lightingPhase >= 1.0f) {
        oldSample = newSample;
        newSample = QIBBrightnessAtPoint(at, lightingRadius);
        lightingPhase -= 1.0f;
    }
    MathLib::Vec4f ambient{0.0f, 0.0f, 0.0f, 0.0f};
    if (theVornEngine && theVornEngine->GetLightManager()) theVornEngine->GetLightManager()->GetAmbient().ToVec4f(ambient);
    float gamma = 1.0f;
    if (theVornEngine && theVornEngine->GetGammaManager()) gamma = QIBGuardGamma(theVornEngine->GetGammaManager()->GetScale());
    const float f = lightingPhase;
    // With samples 0.8 new and 0.4 old, phase 0.25, ambient 0.1 and gamma 1, a channel is 0.2 +
    // 0.3 + 0.1 = 0.6.
    const auto channel = [&](float n, float o, float a) { return Clamp01((n * f + o * (1.0f - f) + a) / gamma); };
    return MathLib::Vec4f{channel(newSample.x, oldSample.x, ambient.x), channel(newSample.y, oldSample.y, ambient.y),
                          channel(newSample.z, oldSample.z, ambient.z), 1.0f};
}

void QuadListRenderer::Render(unsigned int flags) {
    if (!(flags & 8) || !vertices || !source) return;
    MathLib::Vec4f light{1.0f, 1.0f, 1.0f, 1.0f};
    // Worked out before BeginGeometry, so the phase advances even if the source declines, and
    // lighting state the source sets later does not alter this Render's light colour.
    if (lightingMode == 1) light = LightingColour();
    if (!source->BeginGeometry(this, nullptr)) return;
    // The tag is local to this call, so the first batch must set up the shader even when no state
    // changed since the last Render.
    stateChanged = true;
    GifTag128 tag;
    QIBGetTriGIF(tag);
    DmaStream* stream = QIBGetDMAStream();
    float gamma = 1.0f;
    if (theVornEngine && theVornEngine->GetGammaManager()) gamma = theVornEngine->GetGammaManager()->GetScale();
    drawn = 0;
    streamOffset = 0;
    // Once BeginGeometry has succeeded, every way out must call EndGeometry.
    if (!stream) {
        source->EndGeometry();
        return;
    }
    QIBClippedBatcher batcher(*stream, QIBColourMultiplier(gamma));
    static constexpr int stripLookup[4] = {0, 1, 3, 2};
    QIBBatchVertex run[kRunVertices];
    while (!source->IsGeometryFinished()) {
        // Checked before GetGeometry: state that the source changes while writing a batch takes
        // effect from the following batch.
        if (stateChanged) {
            TTextureBase* t = nullptr;
            if (texture == -1 || !QIBMaterialTexture(static_cast<unsigned>(texture), t)) {
                scePrintf("ERROR: Vorn/PS2/QuadRender: texture was invalid.\n");
                source->EndGeometry();
                return;
            }
            QIBSetTriShader(t, tag);
            stateChanged = false;
        }
        const int room = capacity - drawn;
        int n = source->GetGeometry(room, 0);
        if (n <= 0) break;
        n = std::min(n, room);
        std::uint8_t* batch = vertices + std::size_t(streamOffset) * kVertexBytes;
        const auto colourAt = [&](int v) {
            std::uint32_t c;
            std::memcpy(&c, batch + std::size_t(v) * kVertexBytes + 12, 4);
            return c;
        };
        if (lightingMode == 1) {
            // Lights the vertices in place, before the runs below read them. The light's fourth
            // component is 1, so it does not scale the alpha that the runs are split by.
            for (int v = 0; v < 4 * n; ++v) {
                MathLib::Vec4f c = Colour::FromWord(colourAt(v)).ToVec4f();
                const std::uint32_t lit =
                    Colour(c.x * light.x, c.y * light.y, c.z * light.z, c.w * light.w).Word();
                std::memcpy(batch + std::size_t(v) * kVertexBytes + 12, &lit, 4);
            }
        }
        // Runs of whole quads, at most 72 vertices, of one alpha (the
        // alpha of each quad's first vertex).
        int quad = 0;
        // Twenty quads of one alpha go out as 72 and then 8 vertices. The first quad always
        // matches itself, so each run takes at least one quad.
        while (quad < n) {
            const std::uint32_t first = colourAt(4 * quad);
            int count = 0;
            while (quad < n && count + 4 <= kRunVertices && (colourAt(4 * quad) >> 24) == (first >> 24)) {
                for (int k = 0; k < 4; ++k) {
                    // Quad corners arrive in order around the edge; swapping the last two makes
                    // the strip 0, 1, 3, 2 with triangles 0-1-3 and 1-3-2. The flag k >= 2 is set
                    // on the two vertices that each complete a triangle.
                    const std::uint8_t* v = batch + std::size_t(4 * quad + stripLookup[k]) * kVertexBytes;
                    float f[5];
                    std::memcpy(f, v, 12);
                    std::memcpy(f + 3, v + 16, 8);
                    std::uint32_t c;
                    std::memcpy(&c, v + 12, 4);
                    run[count++] = QIBBatchVertex{f[0], f[1], f[2], QIBBatchCoordinate(f[3]),
                                                  QIBBatchCoordinate(f[4]), k >= 2, c};
                }
                ++quad;
            }
            if (!batcher.Send(tag, QuadRunAlpha(first), run, count)) {
                source->EndGeometry();
                return;
            }
            ++batchCount;
        }
        drawn += n;
        // Quads count towards drawn, vertices towards the offset: after 80 quads the next batch
        // starts at vertex 320, byte 7680.
        streamOffset += 4 * n;
    }
    streamOffset = 0;
    source->EndGeometry();
}

} // namespace Vorn
