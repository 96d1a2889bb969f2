/*
 * Turns a source's live particles into states and vertices for a Vorn primitive renderer. Start
 * makes that renderer and sorts each datum it wants into values shared by the whole system and
 * values read per particle, with the renderer's own default where the source has no channel. Each
 * draw then runs BeginGeometry, GetGeometry and EndGeometry, and the fields index and left carry
 * the position among the particles from one GetGeometry call to the next. The base writes one
 * vertex per particle, while the billboard and stretchy renderers write four and build the quad's
 * axes from the camera, a channel or the velocity.
 */
#include "effects/ParticleRenderers.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Vorn/Transform.h"
#include "Vorn/VornInternal.h"
#include "core/ResourceManager.h"

namespace Effects {

using MathLib::Vec3f;
using MathLib::Vec4f;

// Pointers are native (8 bytes on this host); no renderer here has one.
const int sizeForVornType[10] = {0, 4, 4, int(sizeof(void*)), 4, 8, 12, 36, 64, 4};
// Indexed by datum, giving the particle channel that feeds it, or -1 when no channel does. Datum
// 4, for example, reads channel 14, while datum 1 falls back to the renderer's default.
const int channelForVornDatum[20] = {0, -1, -1, -1, 14, -1, -1, -1, -1, -1, 12, 17, 13, -1, -1, -1, 18, 23, 24, 25};

// A unit square centred on the origin, starting at the upper left and going down first. The
// texture's v runs against y, so v is 0 where y is +0.5. WriteCorners relies on the offsets being
// centred to place the particle in the middle.
const QuadCorner quadTable[4] = {
    {{-0.5f, 0.5f, 0.0f}, {0.0f, 0.0f}},
    {{-0.5f, -0.5f, 0.0f}, {0.0f, 1.0f}},
    {{0.5f, -0.5f, 0.0f}, {1.0f, 1.0f}},
    {{0.5f, 0.5f, 0.0f}, {1.0f, 0.0f}},
};

namespace {

// An unknown type counts as 0 bytes, so it takes no room in the state buffer and copies nothing.
int TypeSize(int type) {
    return type >= 0 && type < 10 ? sizeForVornType[type] : 0;
}

// These three types travel as a plain int, and the list must match the first cases of
// WriteDefault.
bool IntForm(int type) {
    return type == 1 || type == 4 || type == 9;
}

// The primitive renderer's default of a datum in the form of its type,
// written at `at`.
void WriteDefault(Vorn::IPrimitiveRenderer* pr, int datum, int type, std::uint8_t* at) {
    // When the renderer has no default the bytes at `at` are left alone. Start hands in zeroed
    // buffers, so such a datum reads as zero.
    switch (type) {
    case 1:
    case 4:
    case 9: {
        int v = 0;
        if (pr->GetDatumDefault(datum, &v)) std::memcpy(at, &v, 4);
        break;
    }
    case 2: {
        float v = 0.0f;
        if (pr->GetDatumDefault(datum, &v)) std::memcpy(at, &v, 4);
        break;
    }
    case 3: {
        void* v = nullptr;
        if (pr->GetDatumDefault(datum, &v)) std::memcpy(at, &v, sizeof v);
        break;
    }
    case 5: {
        MathLib::Vec2f v{};
        if (pr->GetDatumDefault(datum, &v)) std::memcpy(at, &v, sizeof v);
        break;
    }
    case 6: {
        Vec3f v{};
        if (pr->GetDatumDefault(datum, &v)) std::memcpy(at, &v, sizeof v);
        break;
    }
    case 7: {
        MathLib::Mat3f v{};
        if (pr->GetDatumDefault(datum, &v)) std::memcpy(at, &v, sizeof v);
        break;
    }
    case 8: {
        MathLib::Matrix v{};
        if (pr->GetDatumDefault(datum, &v)) std::memcpy(at, &v, sizeof v);
        break;
    }
    default:
        break;
    }
}

// SetState with the value at `at`, in the form of its type.
void ApplyState(Vorn::IPrimitiveRenderer* pr, int datum, int type, const std::uint8_t* at) {
    // The bytes are copied into a typed local first, because the state buffer is packed without
    // padding and a value may sit at an unaligned address.
    if (IntForm(type)) {
        int v;
        std::memcpy(&v, at, 4);
        pr->SetState(datum, v);
        return;
    }
    switch (type) {
    case 2: {
        float v;
        std::memcpy(&v, at, 4);
        pr->SetState(datum, v);
        break;
    }
    case 3: {
        void* v;
        std::memcpy(&v, at, sizeof v);
        pr->SetState(datum, v);
        break;
    }
    case 5: {
        MathLib::Vec2f v;
        std::memcpy(&v, at, sizeof v);
        pr->SetState(datum, v);
        break;
    }
    case 6: {
        Vec3f v;
        std::memcpy(&v, at, sizeof v);
        pr->SetState(datum, v);
        break;
    }
    case 7: {
        MathLib::Mat3f v;
        std::memcpy(&v, at, sizeof v);
        pr->SetState(datum, v);
        break;
    }
    case 8: {
        MathLib::Matrix v;
        std::memcpy(&v, at, sizeof v);
        pr->SetState(datum, v);
        break;
    }
    default:
        break;
    }
}

// Absolute offsets into offsets from the previous entry.
void MakeRelative(std::vector<ChannelMapping>& list, const std::vector<std::uint32_t>& at) {
    std::uint32_t previous = 0;
    for (std::size_t k = 0; k < list.size(); ++k) {
        // Absolute offsets 0, 12 and 16 become 0, 12 and 4, so a reader walks the list with one
        // pointer and `at += m.offset`. The difference is signed because a vertex format may list
        // its elements out of offset order.
        list[k].offset = std::int32_t(at[k]) - std::int32_t(previous);
        previous = at[k];
    }
}

// Falls back to the identity when there is no engine or no transform manager, so the axes are then
// the world's.
MathLib::Matrix CameraMatrix() {
    Vorn::ITransformManager* t = Vorn::theVornEngine ? Vorn::theVornEngine->GetTransformManager() : nullptr;
    return t ? t->GetCameraMatrix() : MathLib::Matrix::_identity;
}

// With w at 0 the four-part length taken in ScaledRow is the length of the direction alone.
Vec4f Row(Vec3f const& v) {
    return {v.x, v.y, v.z, 0.0f};
}

Vec4f Negated(Vec4f const& v) {
    return {-v.x, -v.y, -v.z, -v.w};
}

} // namespace

// Keeps the direction and sets the length: (0, 3, 4, 0) has length 5, so with size 10 it is
// multiplied by 2 and gives (0, 6, 8, 0).
Vec4f ScaledRow(Vec4f const& v, float size) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
    // A zero row stays zero (a particle at rest, a zero direction).
    if (!(length > 0.0f)) return Vec4f{0.0f, 0.0f, 0.0f, 0.0f};
    return v * (size / length);
}

// ---- shared machinery ----------------------------------------------------------

ParticleRendererBase::~ParticleRendererBase() {
    // The renderer made by Start is owned here. After Stop the pointers are already null, and
    // deleting null does nothing.
    ReleaseMappings();
    delete primitiveRenderer;
}

int ParticleRendererBase::ChannelOf(int datum) const {
    return datum >= 0 && datum < DatumTableSize() ? channelForVornDatum[datum] : -1;
}

bool ParticleRendererBase::Initialise() {
    // Succeeds once; later calls return false and change nothing. Start refuses to run until this
    // has been called.
    if (initialised) return false;
    initialised = true;
    return true;
}

// Files one datum under the constant or the per-particle list. The absolute offset goes into the
// parallel vector at the same position, and MakeRelative needs the two to stay in step.
void ParticleRendererBase::MapDatum(int datum, int type, std::uint8_t* at, std::uint32_t absolute,
                                    std::vector<ChannelMapping>& constant, std::vector<ChannelMapping>& perParticle,
                                    std::vector<std::uint32_t>& constantAt,
                                    std::vector<std::uint32_t>& perParticleAt) {
    const int channel = ChannelOf(datum);
    IParticleAttribute* attribute = channel >= 0 && source ? source->GetChannelAttribute(channel) : nullptr;
    if (attribute) {
        const ChannelMapping m{ChannelMapping::ORIGIN_ATTRIBUTE, datum, type, attribute, 0};
        // A channel that is the same for all particles goes to the constant list. For states this
        // means it is set once per draw and cannot split a batch in PerParticleStates.
        if (attribute->GetCharacteristics() & SAME_FOR_ALL_PARTICLES) {
            constant.push_back(m);
            constantAt.push_back(absolute);
        } else {
            perParticle.push_back(m);
            perParticleAt.push_back(absolute);
        }
        return;
    }
    // The default is stored at `at` and the mapping keeps that address as its source, so the
    // buffer must live as long as the mapping does.
    WriteDefault(primitiveRenderer, datum, type, at);
    constant.push_back(ChannelMapping{ChannelMapping::ORIGIN_DEFAULT, datum, type, at, 0});
    constantAt.push_back(absolute);
}

// Buffers and lists go together, since the default mappings point into these buffers.
void ParticleRendererBase::ReleaseMappings() {
    delete[] stateBuffer;
    stateBuffer = nullptr;
    stateBufferSize = 0;
    stateConstant.clear();
    statePerParticle.clear();
    for (StructureMapping& s : streams) delete[] s.valueBuffer;
    streams.clear();
}

bool ParticleRendererBase::Start() {
    // Needs Initialise and a source first, and does nothing when already started. A failed start
    // leaves `started` false, so it can be tried again.
    if (!initialised || started || !source) return false;
    maximumParticles = source->GetMaximumParticles();
    primitiveRenderer = MakePrimitiveRenderer(maximumParticles);
    if (!primitiveRenderer) return false;
    primitiveRenderer->SetGeometrySource(this);

    // Undoes a partly finished start: the mappings, their buffers and the renderer all go, which
    // leaves the object as it was before the call.
    auto fail = [this] {
        ReleaseMappings();
        delete primitiveRenderer;
        primitiveRenderer = nullptr;
        return false;
    };
    stateDataSet = primitiveRenderer->GetStateDataSet();
    stateBufferSize = 0;
    if (stateDataSet)
        for (int k = 0; k < stateDataSet->count; ++k) stateBufferSize += TypeSize(stateDataSet->elements[k].type);
    // The extra byte keeps the size above zero when there are no states, and the trailing ()
    // zeroes the block for datums that have no default.
    stateBuffer = new (std::nothrow) std::uint8_t[std::size_t(stateBufferSize) + 1]();
    if (!stateBuffer) return fail();
    {
        std::vector<std::uint32_t> constantAt, perParticleAt;
        std::uint32_t position = 0;
        if (stateDataSet)
            for (int k = 0; k < stateDataSet->count; ++k) {
                const Vorn::StateElement& e = stateDataSet->elements[k];
                // States are packed end to end in data set order: a type 6 (12 bytes) followed by
                // a type 2 (4 bytes) sit at 0 and 12, and the next begins at 16.
                MapDatum(e.datum, e.type, stateBuffer + position, position, stateConstant, statePerParticle,
                         constantAt, perParticleAt);
                position += std::uint32_t(TypeSize(e.type));
            }
        // Each list is walked by itself from the start of the buffer, so each gets its own chain
        // of relative offsets.
        MakeRelative(stateConstant, constantAt);
        MakeRelative(statePerParticle, perParticleAt);
    }

    streamFormat = primitiveRenderer->GetVertexStreamFormat();
    if (streamFormat)
        for (int s = 0; s < streamFormat->count; ++s) {
            const Vorn::StreamElement& se = streamFormat->elements[s];
            StructureMapping mapping;
            mapping.vertexSize = se.stride;
            mapping.valueBuffer = new (std::nothrow) std::uint8_t[std::size_t(se.stride) + 1]();
            if (!mapping.valueBuffer) return fail();
            std::vector<std::uint32_t> constantAt, perParticleAt;
            if (se.data)
                for (int k = 0; k < se.data->count; ++k) {
                    const Vorn::VertexDataElement& e = se.data->elements[k];
                    // Unlike the states, vertex fields keep the offsets the stream format gives
                    // them, as the same offsets are used later in the real vertex buffer.
                    MapDatum(e.datum, e.type, mapping.valueBuffer + e.offset, std::uint32_t(e.offset),
                             mapping.constant, mapping.perParticle, constantAt, perParticleAt);
                }
            MakeRelative(mapping.constant, constantAt);
            MakeRelative(mapping.perParticle, perParticleAt);
            // When the vector grows, the structures move but their heap buffers do not, so the
            // default mappings keep pointing at valid bytes.
            streams.push_back(std::move(mapping));
        }
    started = true;
    return true;
}

// Frees what Start made but keeps `initialised`, so Start may be called again without another
// Initialise.
void ParticleRendererBase::Stop() {
    if (!started) return;
    ReleaseMappings();
    delete primitiveRenderer;
    primitiveRenderer = nullptr;
    started = false;
    left = 0;
}

// Opens the source for rendering and sets the states that hold for the whole draw. The
// per-particle ones wait for PerParticleStates.
bool ParticleRendererBase::BeginStates() {
    if (!source || !source->BeginRender() || !primitiveRenderer) return false;
    std::uint8_t* at = stateBuffer;
    for (const ChannelMapping& m : stateConstant) {
        at += m.offset;
        // Particle 0 stands for all, since the channel is the same for each of them. Defaults need
        // no refresh because they already lie in the buffer.
        if (m.origin == ChannelMapping::ORIGIN_ATTRIBUTE) m.Attribute()->OutputChannel(ChannelOf(m.datum), 0, at);
        ApplyState(primitiveRenderer, m.datum, m.type, at);
    }
    return true;
}

bool ParticleRendererBase::BeginGeometry(Vorn::IPrimitiveRenderer*, Callback) {
    left = 0;
    if (!BeginStates()) return false;
    int count = 0;
    // Asks the source for the first run of particles: index receives its start and count its
    // length. With no particles left stays 0 and GetGeometry returns 0.
    source->GetParticleStates(0, index, count);
    left = count;
    return true;
}

// Decides whether the current particle can join the batch, where count is the number already
// written to it. One batch has one set of states, so a particle with a different value must wait.
// With state values A, A, B the first GetGeometry call returns 2 and the next one starts at B.
bool ParticleRendererBase::PerParticleStates(int count) {
    bool changed = false;
    // 64 bytes hold the largest type in sizeForVornType, the matrix.
    std::uint8_t scratch[64];
    std::uint8_t* at = stateBuffer;
    for (const ChannelMapping& m : statePerParticle) {
        at += m.offset;
        const int bytes = TypeSize(m.type);
        m.Attribute()->OutputChannel(ChannelOf(m.datum), index, scratch);
        if (std::memcmp(scratch, at, std::size_t(bytes)) != 0) {
            std::memcpy(at, scratch, std::size_t(bytes));
            changed = true;
        }
    }
    // An empty batch takes any states. All of them are set, not just the changed ones: the call
    // that ended the previous batch has already stored this particle's values in the buffer, so
    // the comparison above finds no difference.
    if (count == 0) {
        at = stateBuffer;
        for (const ChannelMapping& m : statePerParticle) {
            at += m.offset;
            ApplyState(primitiveRenderer, m.datum, m.type, at);
        }
        return true;
    }
    return !changed;
}

// Steps through the current run, then asks for the next one. After a run of 3 from index 0, index
// is 3 and left is 0, so the search goes on from 3. A count of 0 ends the draw.
void ParticleRendererBase::Advance() {
    ++index;
    --left;
    if (left <= 0) {
        int count = 0;
        source->GetParticleStates(index, index, count);
        left = count;
    }
}

int ParticleRendererBase::GetGeometry(int max, int) {
    if (!source || !primitiveRenderer) return 0;
    int count = 0;
    while (count < max && left > 0) {
        // Returns before Advance, so the particle that did not fit is still the current one at the
        // next call.
        if (!PerParticleStates(count)) return count;
        for (std::size_t s = 0; s < streams.size(); ++s) {
            const StructureMapping& mapping = streams[s];
            auto* vertex = static_cast<std::uint8_t*>(primitiveRenderer->GetVertexStreamBuffer(int(s)));
            // A stream without a buffer is skipped and the others are still filled.
            if (!vertex) continue;
            vertex += std::size_t(count) * std::size_t(mapping.vertexSize);
            std::uint8_t* at = vertex;
            // Constant fields are written for each particle too, as each vertex holds its own copy
            // of them.
            for (const ChannelMapping& m : mapping.constant) {
                at += m.offset;
                if (m.origin == ChannelMapping::ORIGIN_ATTRIBUTE)
                    m.Attribute()->OutputChannel(ChannelOf(m.datum), index, at);
                else
                    std::memcpy(at, m.source, std::size_t(TypeSize(m.type)));
            }
            at = vertex;
            for (const ChannelMapping& m : mapping.perParticle) {
                at += m.offset;
                m.Attribute()->OutputChannel(ChannelOf(m.datum), index, at);
            }
        }
        Advance();
        ++count;
    }
    return count;
}

// Closes what BeginStates opened with the source's BeginRender.
void ParticleRendererBase::EndGeometry() {
    if (source) source->EndRender();
}

// Works before Start as well: with no renderer yet, one for a single particle is made for the
// lookup and deleted again. Returns -1 if none can be made.
int ParticleRendererBase::FindTexture(char const* name) {
    Vorn::IPrimitiveRenderer* pr = primitiveRenderer;
    Vorn::IPrimitiveRenderer* temporary = nullptr;
    if (!pr) pr = temporary = MakePrimitiveRenderer(1);
    if (!pr) return -1;
    RsrcManager::ResourceHandle handle(name, RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool());
    const int texture = pr->FindTexture(handle);
    delete temporary;
    return texture;
}

Vorn::PrimitiveTextureSet ParticleRendererBase::FindTextures(char const* name) {
    Vorn::IPrimitiveRenderer* pr = primitiveRenderer;
    Vorn::IPrimitiveRenderer* temporary = nullptr;
    if (!pr) pr = temporary = MakePrimitiveRenderer(1);
    if (!pr) return {};
    RsrcManager::ResourceHandle handle(name, RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool());
    const Vorn::PrimitiveTextureSet set = pr->FindTextures(handle);
    delete temporary;
    return set;
}

// ---- point sprites -------------------------------------------------------------

Vorn::IPrimitiveRenderer* VornPointSpriteParticleRenderer::MakePrimitiveRenderer(int count) {
    // Without an engine the result is null, which makes Start return false and FindTexture return
    // -1.
    return Vorn::theVornEngine ? Vorn::theVornEngine->GetPointSpriteRenderer(count, 0) : nullptr;
}

// ---- quads -------------------------------------------------------------------

QuadVertex FillQuad(const StructureMapping& mapping, std::uint8_t* v0, int index) {
    // Fills the first of the quad's four vertices and copies it to the others. The centre goes
    // into q, not the vertex, and the position and uv addresses are kept for WriteCorners. Call it
    // only when QuadFields is true, or those addresses are not set.
    auto channelOf = [](int datum) { return datum >= 0 && datum < 20 ? channelForVornDatum[datum] : -1; };
    QuadVertex q;
    std::uint8_t* at = v0;
    for (const ChannelMapping& m : mapping.constant) {
        at += m.offset;
        if (m.datum == Vorn::DATUM_TEXCOORD)
            q.uv = at;
        else if (m.origin == ChannelMapping::ORIGIN_ATTRIBUTE)
            m.Attribute()->OutputChannel(channelOf(m.datum), index, at);
        else
            std::memcpy(at, m.source, std::size_t(TypeSize(m.type)));
    }
    at = v0;
    for (const ChannelMapping& m : mapping.perParticle) {
        at += m.offset;
        if (m.datum == Vorn::DATUM_POSITION) {
            m.Attribute()->OutputChannel(channelOf(m.datum), index, &q.centre);
            q.position = at;
        } else if (m.datum == Vorn::DATUM_TEXCOORD) {
            q.uv = at;
        } else {
            m.Attribute()->OutputChannel(channelOf(m.datum), index, at);
        }
    }
    const std::size_t vs = std::size_t(mapping.vertexSize);
    // With a stride of 24 the copies land at bytes 24, 48 and 72. This must come before
    // WriteCorners, whose corner values it would otherwise overwrite.
    for (int k = 1; k < 4; ++k) std::memcpy(v0 + k * vs, v0, vs);
    return q;
}

// The position must vary per particle, since FillQuad looks for it in that list alone; a shared or
// default position gives false. The texture coordinate may be in either list, because the corners
// replace its value.
bool QuadFields(const std::vector<StructureMapping>& streams) {
    if (streams.empty()) return false;
    bool position = false, uv = false;
    for (const ChannelMapping& m : streams[0].perParticle) {
        position |= m.datum == Vorn::DATUM_POSITION;
        uv |= m.datum == Vorn::DATUM_TEXCOORD;
    }
    for (const ChannelMapping& m : streams[0].constant) uv |= m.datum == Vorn::DATUM_TEXCOORD;
    return position && uv;
}

// The rows are the quad's axes: each corner is the centre plus its offset taken along them. With
// centre (10, 0, 0), r[0] = (2, 0, 0) and r[1] = (0, 2, 0), corner 0 lands at (9, 1, 0). The
// table's z offsets are all 0, so r[2] adds nothing.
void WriteCorners(const QuadVertex& q, const Vec4f r[3], int vertexSize) {
    for (int k = 0; k < 4; ++k) {
        const QuadCorner& c = quadTable[k];
        const Vec3f p{r[0].x * c.offset.x + r[1].x * c.offset.y + r[2].x * c.offset.z + q.centre.x,
                      r[0].y * c.offset.x + r[1].y * c.offset.y + r[2].y * c.offset.z + q.centre.y,
                      r[0].z * c.offset.x + r[1].z * c.offset.y + r[2].z * c.offset.z + q.centre.z};
        std::memcpy(q.position + std::size_t(k) * std::size_t(vertexSize), &p, 12);
        std::memcpy(q.uv + std::size_t(k) * std::size_t(vertexSize), &c.uv, 8);
    }
}

// Gives the stretchy renderer, in the other namespace, access to the file-local CameraMatrix.
MathLib::Matrix CameraMatrixForDraw() {
    return CameraMatrix();
}

// Both directions come from the camera, so the zero vectors are never read; Direction uses a
// constructed vector only for channel -1.
VornBillboardParticleRenderer* VornBillboardParticleRenderer::MakeCameraFacing() {
    return new VornBillboardParticleRenderer(POSITIVE_Y_AXIS, POSITIVE_Z_AXIS, CAMERA_X, CAMERA_Z,
                                             Vec3f{0.0f, 0.0f, 0.0f}, Vec3f{0.0f, 0.0f, 0.0f});
}

Vorn::IPrimitiveRenderer* VornBillboardParticleRenderer::MakePrimitiveRenderer(int count) {
    return Vorn::theVornEngine ? Vorn::theVornEngine->GetQuadListRenderer(count, 0) : nullptr;
}

// Finds where an axis comes from. A camera row, a constructed vector or a shared channel is read
// into vector at once; a channel that varies is handed back in perParticle for GetGeometry to
// read. Returns false if the source lacks the channel.
bool VornBillboardParticleRenderer::Direction(int channel, Vec3f const& constructed, MathLib::Matrix const& camera,
                                              Vec3f& vector, IParticleAttribute*& perParticle) {
    perParticle = nullptr;
    switch (channel) {
    case CAMERA_X:
        vector = camera.row[0].Xyz();
        return true;
    case CAMERA_Y:
        vector = camera.row[1].Xyz();
        return true;
    case CAMERA_Z:
        vector = camera.row[2].Xyz();
        return true;
    case -1:
        vector = constructed;
        return true;
    default:
        break;
    }
    IParticleAttribute* a = source->GetChannelAttribute(channel);
    if (!a) return false;
    if (a->GetCharacteristics() & SAME_FOR_ALL_PARTICLES)
        a->OutputChannel(channel, 0, &vector);
    else
        perParticle = a;
    return true;
}

bool VornBillboardParticleRenderer::BeginGeometry(Vorn::IPrimitiveRenderer*, Callback) {
    // Stays 0 until all the checks below have passed, so after a failed begin GetGeometry finds no
    // particles.
    left = 0;
    if (!BeginStates()) return false;
    // An axis value holds the row number in its low two bits and a reversed flag in bit 4: 6 means
    // row 2, negated.
    fixedIndex = fixedAxis & 3;
    alignedIndex = alignedAxis & 3;
    fixedReversed = (fixedAxis & 4) != 0;
    alignedReversed = (alignedAxis & 4) != 0;
    // The two axes must be different rows from 0 to 2, or the third cannot be worked out.
    if (fixedIndex == alignedIndex || fixedIndex > 2 || alignedIndex > 2) return false;
    // The three row numbers add up to 3, so fixed 1 and aligned 2 leave 0. The next pairs follow
    // the cycle 0, 1, 2, which keeps the cross products in GetGeometry right-handed.
    thirdIndex = 3 - fixedIndex - alignedIndex;
    alignedNext = (alignedIndex + 1) % 3;
    alignedNextNext = (alignedIndex + 2) % 3;
    thirdNext = (thirdIndex + 1) % 3;
    thirdNextNext = (thirdIndex + 2) % 3;

    sizeAttribute = nullptr;
    // Used as it is when the source has no size channel.
    size = 1.0f;
    if (IParticleAttribute* a = source->GetChannelAttribute(SIZE)) {
        if (a->GetCharacteristics() & SAME_FOR_ALL_PARTICLES)
            a->OutputChannel(SIZE, 0, &size);
        else
            sizeAttribute = a;
    }
    const MathLib::Matrix camera = CameraMatrix();
    if (!Direction(fixedChannel, constructedFixed, camera, fixedVector, fixedAttribute)) return false;
    if (!Direction(alignedChannel, constructedAligned, camera, alignedVector, alignedAttribute)) return false;
    int count = 0;
    source->GetParticleStates(0, index, count);
    left = count;
    return true;
}

int VornBillboardParticleRenderer::GetGeometry(int max, int) {
    if (!source || !primitiveRenderer || !QuadFields(streams)) return 0;
    const StructureMapping& mapping = streams[0];
    int count = 0;
    while (count < max && left > 0) {
        if (!PerParticleStates(count)) return count;
        auto* base = static_cast<std::uint8_t*>(primitiveRenderer->GetVertexStreamBuffer(0));
        if (!base) return count;
        // Four vertices per particle: with a stride of 24, the third quad (count 2) starts at byte
        // 192.
        std::uint8_t* v0 = base + std::size_t(count) * 4 * std::size_t(mapping.vertexSize);
        const QuadVertex q = FillQuad(mapping, v0, index);

        float s = size;
        if (sizeAttribute) sizeAttribute->OutputChannel(SIZE, index, &s);
        Vec3f fixed = fixedVector, aligned = alignedVector;
        if (fixedAttribute) fixedAttribute->OutputChannel(fixedChannel, index, &fixed);
        if (alignedAttribute) alignedAttribute->OutputChannel(alignedChannel, index, &aligned);

        Vec4f r[3];
        r[fixedIndex] = fixedReversed ? Negated(Row(fixed)) : Row(fixed);
        r[alignedIndex] = alignedReversed ? Negated(Row(aligned)) : Row(aligned);
        // The third row is made perpendicular to both directions, then the aligned row is rebuilt
        // from the other two, in that order. The fixed direction is kept exactly and the aligned
        // one gives way: fixed row 1 = (0, 1, 0) with aligned row 2 = (0, 1, 1) gives row 0 = (1,
        // 0, 0) and row 2 = (0, 0, 1). Parallel directions give zero rows and a quad with no area.
        r[thirdIndex] = MathLib::Cross(r[thirdNext], r[thirdNextNext]);
        r[alignedIndex] = MathLib::Cross(r[alignedNext], r[alignedNextNext]);
        // The cross products change the lengths, so all three rows are brought to the particle's
        // size here.
        for (Vec4f& row : r) row = ScaledRow(row, s);
        WriteCorners(q, r, mapping.vertexSize);

        Advance();
        ++count;
    }
    return count;
}

} // namespace Effects

namespace EffectsUtil {

using MathLib::Vec3f;
using MathLib::Vec4f;

// The same values as the Effects tables.
const int sizeForVornType[10] = {0, 4, 4, int(sizeof(void*)), 4, 8, 12, 36, 64, 4};
const int channelForVornDatum[20] = {0, -1, -1, -1, 14, -1, -1, -1, -1, -1, 12, 17, 13, -1, -1, -1, 18, 23, 24, 25};

Vorn::IPrimitiveRenderer* StretchyParticleRenderer::MakePrimitiveRenderer(int count) {
    return Vorn::theVornEngine ? Vorn::theVornEngine->GetQuadListRenderer(count, 0) : nullptr;
}

bool StretchyParticleRenderer::BeginGeometry(Vorn::IPrimitiveRenderer*, Callback) {
    left = 0;
    if (!BeginStates()) return false;
    sizeAttribute = nullptr;
    size = 1.0f;
    if (Effects::IParticleAttribute* a = source->GetChannelAttribute(Effects::SIZE)) {
        if (a->GetCharacteristics() & Effects::SAME_FOR_ALL_PARTICLES)
            a->OutputChannel(Effects::SIZE, 0, &size);
        else
            sizeAttribute = a;
    }
    // May be null. The begin still succeeds, and GetGeometry then returns 0.
    movementAttribute = source->GetChannelAttribute(Effects::MOVEMENT);
    // Read once per draw and kept, so all GetGeometry calls of the draw use the same view.
    camera = Effects::CameraMatrixForDraw();
    int count = 0;
    source->GetParticleStates(0, index, count);
    left = count;
    return true;
}

int StretchyParticleRenderer::GetGeometry(int max, int) {
    // Without a movement channel there is nothing to stretch along.
    if (!source || !primitiveRenderer || !movementAttribute || !Effects::QuadFields(streams)) return 0;
    const Effects::StructureMapping& mapping = streams[0];
    int count = 0;
    while (count < max && left > 0) {
        if (!PerParticleStates(count)) return count;
        auto* base = static_cast<std::uint8_t*>(primitiveRenderer->GetVertexStreamBuffer(0));
        if (!base) return count;
        std::uint8_t* v0 = base + std::size_t(count) * 4 * std::size_t(mapping.vertexSize);
        const Effects::QuadVertex q = Effects::FillQuad(mapping, v0, index);
        float s = size;
        if (sizeAttribute) sizeAttribute->OutputChannel(Effects::SIZE, index, &s);
        Vec3f velocity{0.0f, 0.0f, 0.0f};
        movementAttribute->OutputChannel(Effects::MOVEMENT, index, &velocity);

        Vec4f r[3];
        // The quad's long side follows the velocity, and its width lies across both the velocity
        // and the camera's row 2. A particle at rest makes all the rows zero, so its four corners
        // fall together on the centre.
        r[1] = Vec4f{velocity.x, velocity.y, velocity.z, 0.0f};
        r[2] = Vec4f{camera.row[2].x, camera.row[2].y, camera.row[2].z, 0.0f};
        r[0] = MathLib::Cross(r[1], r[2]);
        r[2] = MathLib::Cross(r[0], r[1]);
        // Only the width and depth rows take the size; r[1] keeps the speed as its length. A
        // velocity of (0, 30, 0) therefore gives a quad 1 unit long and s wide.
        r[0] = Effects::ScaledRow(r[0], s);
        r[2] = Effects::ScaledRow(r[2], s);
        // The distance covered in 1/30 s.
        r[1] = r[1] * 0.033333335f;
        Effects::WriteCorners(q, r, mapping.vertexSize);

        Advance();
        ++count;
    }
    return count;
}

} // namespace EffectsUtil
