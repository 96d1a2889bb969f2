/*
 * Creates the drawable model instances and keeps their bones, matrices, bounds and sub-model in
 * step with the bridge's base object. CreateInstance tries the registered descriptions, then
 * glass, then the resource pool. An instance holds parallel arrays with one matrix per bone: the
 * local matrices are the input, ComputeModelSpace chains them into model space, and Skin makes the
 * skinning matrices from them or has the bridge do it. ApplyAnimations runs that path with the
 * modifiers in between; code that sets local matrices by hand calls UpdateMatrices to run the rest
 * of it.
 */
#include "Vorn/ModelResource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <map>
#include <memory>

#include "Vorn/Glass.h"
#include "Vorn/ObjectLightInfo.h"
#include "Vorn/PS2/QIBBaseObj.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/Vorn.h"
#include "backend/baseobj.h"
#include "backend/models.h"
#include "Vorn/VornInternal.h"
#include "core/ResourceManager.h"
#include "platform/ee/kernel.h"
#include "platform/hw/Bus.h"
#include "Vorn/InstanceFactory.h"
#include "platform/host/GameWarnings.h"

namespace Vorn {

namespace {
// A function-local static is built at first use, so models can be registered from another file's
// static initialisers too.
std::map<std::string, ModelDesc>& Models() {
    static std::map<std::string, ModelDesc> models;
    return models;
}
// Filled by the ModelInstance constructor and emptied by its destructor. GetInstance casts the
// entries down without a check, so nothing but a ModelInstance may be put in.
std::vector<IRenderable*>& InstanceList() {
    static std::vector<IRenderable*> list;
    return list;
}
constexpr size_t kInstanceNameLength = 16;
} // namespace

const std::vector<IRenderable*>& GetModelInstanceList() { return InstanceList(); }

unsigned int gBlobShader = 0;

void CopyInstanceName(char (&out)[RenderableInternal::kNameLength + 1], const char* text) {
    // strncpy writes no terminator when the text fills all kNameLength characters; the extra byte
    // cleared here ends the string then.
    std::memset(out, 0, sizeof out);
    if (text) std::strncpy(out, text, RenderableInternal::kNameLength);
}

void RenderableInternal::SetInstanceName(const char* text) { CopyInstanceName(name, text); }

// At most 16 characters are compared, and case counts. Among instances of the same name the one
// created first is found.
ModelInstance* ModelInstance::GetInstance(const char* wanted) {
    if (!wanted) return nullptr;
    for (IRenderable* r : InstanceList()) {
        auto* m = static_cast<ModelInstance*>(r);
        if (std::strncmp(m->name, wanted, kInstanceNameLength) == 0) return m;
    }
    return nullptr;
}

// Puts the modifier at the head, so the one added last runs first. It must not be in a list
// already, as its links are overwritten.
void ModelPostModifier::Add(ModelModifier*&, ModelModifier*& postModifiers) {
    prev = nullptr;
    next = postModifiers;
    if (postModifiers) postModifiers->prev = this;
    postModifiers = this;
}

void ModelPostModifier::Remove(ModelModifier*&, ModelModifier*& postModifiers) {
    if (postModifiers == this) {
        postModifiers = next;
    } else if (prev) {
        prev->next = next;
    }
    if (next) next->prev = prev;
    // With its links cleared, a modifier that is removed a second time changes nothing.
    next = prev = nullptr;
}

void RegisterModel(const char* name, const ModelDesc& desc) {
    // A null name is filed under the empty string, as CreateDescribedInstance looks it up;
    // registering a name again replaces its description.
    Models()[name ? name : ""] = desc;
}

void ClearModels() {
    Models().clear();
}

IRenderable* CreateDescribedInstance(const char* name, const MathLib::Matrix& m, const char* instanceName) {
    auto it = Models().find(name ? name : "");
    if (it == Models().end()) return nullptr;
    auto* made = new ModelInstance(it->second, m, instanceName ? instanceName : "");
    // The constructor has taken the matrix already; this call also marks the PVS points as
    // changed.
    made->SetMatrix(m);
    return made;
}

IRenderable* CreateInstance(const char* name, const MathLib::Matrix& m, const char* instanceName) {
    if (IRenderable* described = CreateDescribedInstance(name, m, instanceName)) return described;
    // A glass pane is made, not loaded: its name is only the extension.
    if (name) {
        GlassFactory glass;
        const std::size_t n = std::strlen(name);
        const char* dot = std::strrchr(name, '.');
        // The length counts from the dot to the end: a name of 8 characters with its dot at index
        // 4 passes 4, dot included.
        if (dot && glass.InstanceSupported(dot, static_cast<int>(n - static_cast<std::size_t>(dot - name)))) {
            IRenderable* made = CreateGlass();
            made->SetMatrix(m);
            made->SetInstanceName(instanceName ? instanceName : "");
            return made;
        }
    }
    if (!name || !RsrcManager::ResourceMgr::GetSingleton()) return nullptr;
    RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
    // The cast turns a resource that is not a model into null, so a wrong kind of file ends like
    // one that does not load.
    auto* resource = pool ? dynamic_cast<IModel*>(pool->LoadResource(name)) : nullptr;
    IRenderable* made = resource ? resource->CreateRenderable(false) : nullptr;
    if (!made) return nullptr;
    made->SetMatrix(m);
    made->SetInstanceName(instanceName ? instanceName : "");
    return made;
}

// The order of the steps matters: the base object has to exist before its bones are adopted,
// ResetPose needs the bones and whether they are the package's, and Skin needs the arrays that
// ResetPose sizes.
ModelInstance::ModelInstance(const ModelDesc& desc, const MathLib::Matrix& m, const char* instanceName,
                             ::model* record, RsrcManager::ResourcePool* pool, std::vector<::model*> subModels)
    : bones(desc.bones), position(m), bounds(desc.bounds), numSubModels(desc.numSubModels), desc_(desc),
      pool_(pool), subModels_(std::move(subModels)) {
    pvsPoints.watched = true;
    SetInstanceName(instanceName);
    // A list of package sub-models overrides the count given in the description.
    if (!subModels_.empty()) numSubModels = static_cast<int>(subModels_.size());
    object = QIBCreateBaseObj(record);
    QIBSetBaseObjMatrix(object, position);
    // Bones given by the description win; the package's are read only when there are none.
    if (record && bones.empty()) AdoptRecordBones();
    ResetPose();
    // A package model got its skeleton in AdoptRecordBones; this one is for bones that came
    // without the package's matrix arrays.
    if (!packageBones && !desc.skeletonName.empty()) BuildSkeleton(desc);
    Skin();
    InstanceList().push_back(this);
    if (IObjectLightInfo* info = theVornInternal.GetObjectLightInfo()) info->RegisterObject(object);
}

// The matrices at rest: a bone whose parent is not an earlier bone is made
// a root; offsets are the package's or the inverses of the rest pose.
void ModelInstance::ResetPose() {
    // ComputeModelSpace makes a single pass in index order and reads the parent's finished matrix.
    // Bone 2 with parent 5 would read a matrix not worked out yet, and a bone that is its own
    // parent would read itself.
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].parent >= static_cast<int>(i)) bones[i].parent = -1;
    local.clear();
    for (const ModelBone& b : bones) local.push_back(b.restLocal);
    ComputeModelSpace(model);
    offset.clear();
    for (size_t i = 0; i < model.size(); ++i) {
        const MathLib::Matrix* packaged = packageBones ? QIBGetBoneOffsetMatrix(object, nullptr, static_cast<int>(i)) : nullptr;
        // The inverse is taken on a copy, so that model keeps the rest pose. With it, offset times
        // model is the identity at rest and the mesh is not deformed.
        MathLib::Matrix inv = model[i];
        offset.push_back(packaged ? *packaged : inv.SelfInvert());
    }
    skinning.assign(bones.size(), MathLib::Matrix::_identity);
}

// Rebuilds the bones from the model record the base object now draws, for the constructor and
// after a change of sub-model. packageBones becomes true only when everything is there; on an
// early return Skin uses the host's own arithmetic on whatever bones were read.
void ModelInstance::AdoptRecordBones() {
    QIBFreeMatrices(animated);
    QIBFreeMatrices(accumulated);
    animated = accumulated = nullptr;
    skin = nullptr;
    packageBones = false;
    bones.clear();
    ::model* record = object ? object->mModel : nullptr;
    const int n = QIBGetBoneCount(object);
    if (!record || n <= 0) return;
    // The first bone's name serves as the test for the whole table, before any other entry is
    // read.
    if (!QIBGetBoneName(object, 0)) {
        platform::Report(platform::LineKind::RefusedData, "Vorn: model %s: its bone table is unreadable; the model is not animated\n", name);
        return;
    }
    // The base matrices (the package need not align them for matrix loads).
    const std::uint8_t* base =
        record->DefaultLocalMatrices()
            ? platform::hw::BusPointer(record->DefaultLocalMatrices(), std::size_t(n) * sizeof(MathLib::Matrix))
            : nullptr;
    for (int i = 0; i < n; ++i) {
        ModelBone b;
        const char* boneName = QIBGetBoneName(object, i);
        b.name = boneName ? boneName : "";
        // Bone 0 is made the root whatever the package's table says.
        b.parent = i == 0 ? -1 : QIBGetBoneParentID(object, i);
        b.restLocal = MathLib::Matrix::_identity;
        if (base) std::memcpy(static_cast<void*>(&b.restLocal), base + std::size_t(i) * sizeof(MathLib::Matrix), sizeof(MathLib::Matrix));
        bones.push_back(b);
    }
    ZULD::Skeleton* made = nullptr;
    int count = 0;
    RsrcManager::ResourcePool* pool =
        pool_ ? pool_
              : (RsrcManager::ResourceMgr::GetSingleton() ? RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool()
                                                          : nullptr);
    QIBGetNewSkeletonAndSkin(made, skin, object, animated, accumulated, count, pool);
    skeleton.reset(made);
    // Skin copies one matrix per bone into animated and reads as many from accumulated, so a count
    // other than n would run past an array or leave bones unset.
    if (count != n || !animated || !accumulated) {
        // No matrix arrays: the bones stay described, drawn at rest.
        QIBFreeMatrices(animated);
        QIBFreeMatrices(accumulated);
        animated = accumulated = nullptr;
        skeleton.reset();
        skin = nullptr;
        return;
    }
    packageBones = true;
}

// Every call issues the blob shadow while its switch is on, so two calls in a frame draw it twice.
// SetPosition moves the instance without it.
void ModelInstance::SetMatrix(const MathLib::Matrix& m) {
    position = m;
    pvsPoints.changed = true;
    QIBSetBaseObjMatrix(object, m);
    if (switches & kBlobShadow) RenderBlobShadow();
}

// A horizontal square of half size s at height h above the origin, drawn
// with the triangles of the frame.
void ModelInstance::RenderBlobShadow() {
    ITriangleRenderer* triangles = theVornInternal.GetTriangleRenderer();
    if (!triangles) return;
    // The material is looked up once and shared by all instances; while the lookup gives 0 it is
    // tried again at the next shadow.
    if (gBlobShader == 0) {
        RsrcManager::ResourceHandle handle("VornShadows\\Blob-shadow.shader",
                                           RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool());
        gBlobShader = static_cast<unsigned int>(triangles->FindMaterial(handle));
    }
    const MathLib::Vec4f& c = position.row[3];
    // An instance at (10, 0, 20) with size 2 and height 0.5 gets corners at x 8 and 12, z 18 and
    // 22, all at y 0.5. The four vertices go out in strip order, so the two triangles share the
    // middle pair.
    const float s = blobShadowSize, h = blobShadowHeight;
    const Colour black(0.0f, 0.0f, 0.0f, 1.0f);
    triangles->BeginTriangleStrip(gBlobShader, false);
    triangles->RegisterVertex({MathLib::Vec3f{c.x + s, c.y + h, c.z + s}, 0.0f, 0.0f, black});
    triangles->RegisterVertex({MathLib::Vec3f{c.x + s, c.y + h, c.z - s}, 0.0f, 1.0f, black});
    triangles->RegisterVertex({MathLib::Vec3f{c.x - s, c.y + h, c.z + s}, 1.0f, 0.0f, black});
    triangles->RegisterVertex({MathLib::Vec3f{c.x - s, c.y + h, c.z - s}, 1.0f, 1.0f, black});
    triangles->End();
    ++blobShadowsIssued;
}

// Changes the look in one of two ways: a package multi-model gets a new record with its own bones,
// while a described model keeps its bones and goes back to rest. Choosing the current sub-model
// returns early and resets nothing.
void ModelInstance::SetSubModel(int s) {
    // An index outside the multi-model would pick no model at all.
    if (s < 0 || s >= numSubModels || s == subModel) return;
    subModel = s;
    if (!subModels_.empty()) {
        // A package multi-model: the base object draws the new sub-model,
        // with its own bones, skeleton and skin.
        std::unique_ptr<ZULD::Skeleton> old = std::move(skeleton);
        // The base object has to change first, because AdoptRecordBones reads the record from it.
        // The old skeleton was moved out above because AdoptRecordBones replaces the member, which
        // would delete it.
        QIBSetSubModel(object, subModels_[static_cast<size_t>(s)]);
        AdoptRecordBones();
        if (old) {
            // Looks over the same skeleton template hand their clips on, so
            // what plays goes on playing (and a game still holding one of
            // the controllers holds a live one); another template's clips
            // stop with the old look.
            if (skeleton && skeleton->GetTemplate() == old->GetTemplate()) {
                // The controllers move rather than being shared: the old skeleton's pointer is
                // cleared below, so they hang on one skeleton only.
                skeleton->controllers = old->controllers;
                skeleton->owner = old->owner;
                old->controllers = nullptr;
            } else {
                old->RemoveAllAnimations();
            }
            replacedSkeletons.push_back(std::move(old));
        }
        ResetPose();
        Skin();
        // A change of sub-model puts the instance back at the origin, so the caller has to set its
        // matrix again afterwards.
        SetMatrix(MathLib::Matrix::_identity);
        UpdateBoundsFromObject();
        return;
    }
    // The game may still hold the old skeleton: it goes with the instance.
    if (skeleton) {
        skeleton->RemoveAllAnimations();
        replacedSkeletons.push_back(std::move(skeleton));
    }
    geometry.reset();
    // The bones are the same for each sub-model here, so the arrays keep their size and only the
    // pose is rewritten.
    for (size_t i = 0; i < bones.size(); ++i) local[i] = bones[i].restLocal;
    ComputeModelSpace(model);
    if (!desc_.skeletonName.empty()) BuildSkeleton(desc_);
    Skin();
    SetMatrix(MathLib::Matrix::_identity);
    bounds = desc_.bounds;
    pvsPoints.changed = true;
}

void ModelInstance::SetPosition(const MathLib::Matrix& m) {
    position = m;
    pvsPoints.changed = true;
    QIBSetBaseObjMatrix(object, m);
}

void ModelInstance::Enable(bool on) {
    enabled = on;
    QIBSetBaseObjVisibility(object, on);
}

// This flag is separate from the one Enable sets, so visibility culling can switch an instance off
// and on without losing what the game asked for.
void ModelInstance::SetPVSVisibility(bool on) {
    pvsVisible = on;
    QIBSetPVSVisibility(object, on);
}

bool ModelInstance::WasDrawnLastFrame() const { return QIBWasDrawnLastFrame(object); }

void ModelInstance::AttachRenderableToPanel(bool on) {
    attachedToPanel = on;
    QIBAttachRenderableToPanel(object, on);
}

void ModelInstance::SetDepthRange(float nearValue, float farValue) {
    // The range is kept as a scale and an offset from the far end: 0.25 to 0.75 gives a scale of
    // 0.5 and an offset of 0.25 * 65535 = 16383.75. GetDepthRange undoes this, far value first.
    object->mDepthScale = farValue - nearValue;
    object->mDepthOffset = (1.0f - farValue) * 65535.0f;
    // Only exactly 0 to 1 counts as the full range and clears the flag; the scale and offset are
    // written either way.
    if (nearValue == 0.0f && farValue == 1.0f)
        object->mFlags = static_cast<std::uint16_t>(object->mFlags & ~baseobj::kDepthRange);
    else
        object->mFlags = static_cast<std::uint16_t>(object->mFlags | baseobj::kDepthRange);
}

void ModelInstance::GetDepthRange(float& nearValue, float& farValue) const {
    farValue = 1.0f - object->mDepthOffset / 65535.0f;
    nearValue = farValue - object->mDepthScale;
}

// The drawable object keeps one self-illumination level: the third component.
void ModelInstance::SetSelfIlluminationColour(const MathLib::Vec4f& c) {
    // The casts cut the fraction off: 0.5 becomes 127, which reads back as about 0.498. Nothing is
    // clamped here, so the components should lie in 0 to 1.
    QIBSetBaseObjSelfIllumination(object, static_cast<int>(c.x * 255.0f), static_cast<int>(c.y * 255.0f),
                                  static_cast<int>(c.z * 255.0f));
}

MathLib::Vec4f ModelInstance::GetSelfIlluminationColour() const {
    int r = 0, g = 0, b = 0;
    QIBGetBaseObjSelfIllumination(object, r, g, b);
    return MathLib::Vec4f{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                          static_cast<float>(b) / 255.0f, 0.0f};
}

MathLib::Vec4f ModelInstance::GetBrightnessMultiplierColour() const {
    return MathLib::Vec4f{0, 0, 0, QIBGetBaseObjFade(object)};
}

// Only w counts: the fade, which also hides an instance faded out.
void ModelInstance::SetBrightnessMultiplierColour(const MathLib::Vec4f& c) {
    const float a = std::clamp(c.w, 0.0f, 1.0f);
    QIBSetBaseObjFade(object, a);
    // Visibility follows the fade, with 0.001 as the limit. A fade above it therefore also shows
    // an instance that was hidden through Enable.
    if (a <= 0.001f && IsEnabled())
        Enable(false);
    else if (a > 0.001f && !IsEnabled())
        Enable(true);
}

// Builds the skeleton of a described model from its named template. When the template does not
// fit, skeleton stays null: ApplyAnimations then poses nothing and GetMovementMatrix gives the
// identity.
void ModelInstance::BuildSkeleton(const ModelDesc& desc) {
    const int count = static_cast<int>(bones.size());
    RsrcManager::IResource* r =
        RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool()->LoadResource(desc.skeletonName.c_str());
    auto* t = dynamic_cast<ZULD::SkeletonTemplate*>(r);
    // The bone counts have to agree, because the template's bones and the model's are matched by
    // index.
    if (!t || t->IsEmpty() || t->boneCount != count) {
        platform::Report(!t || t->IsEmpty() ? platform::LineKind::MissingData : platform::LineKind::RefusedData,
                         "Vorn: model %s: skeleton template %s %s; the model stays at rest\n", name,
                  desc.skeletonName.c_str(),
                  !t ? "does not load" : t->IsEmpty() ? "is empty" : "has another bone count");
        return;
    }
    geometry = std::make_unique<ZULD::GeometryInfo>(count);
    // Bone 0 is the root and has no parent to be offset from, so its entries keep their initial
    // values.
    for (int i = 1; i < count; ++i) {
        const ModelBone& b = bones[static_cast<size_t>(i)];
        if (b.parent == i) {
            geometry->length[static_cast<size_t>(i)] = 1.0f;
            continue;
        }
        const MathLib::Vec4f& t3 = b.restLocal.row[3];
        geometry->offset[static_cast<size_t>(i)] = MathLib::Vec3f{t3.x, t3.y, t3.z};
        geometry->length[static_cast<size_t>(i)] = std::sqrt(t3.x * t3.x + t3.y * t3.y + t3.z * t3.z + t3.w * t3.w);
    }
    geometry->mirror = desc.mirror;
    // namePrefix points into this member's text, so the member is set first and must not change
    // while the geometry is in use.
    prefix = desc.animationPrefix;
    geometry->namePrefix = prefix.empty() ? nullptr : prefix.c_str();
    std::vector<MathLib::Matrix> rest;
    for (const ModelBone& b : bones) rest.push_back(b.restLocal);
    skeleton = std::make_unique<ZULD::Skeleton>(*t, *geometry, rest.data());
}

// The skinning matrices. A package model's go through the bridge: the
// animated matrices are accumulated into model space and the base object's
// bone matrices, which the skin deforms the drawn mesh by, are set.
void ModelInstance::Skin() {
    if (packageBones && animated && accumulated && object && object->mBoneMatrices) {
        const size_t n = bones.size();
        // Only the local matrices go in; model is then overwritten with what the bridge
        // accumulates from them. What a modifier wrote to the model matrices alone is therefore
        // lost for a package model.
        std::memcpy(static_cast<void*>(animated), local.data(), n * sizeof(MathLib::Matrix));
        QIBUpdateMatrices(skeleton.get(), skin, object, animated, accumulated);
        for (size_t i = 0; i < n; ++i) {
            model[i] = accumulated[i];
            skinning[i] = object->mBoneMatrices[i];
        }
        return;
    }
    // The offset comes first: it takes a vertex from the rest pose into the bone's own space, and
    // the model matrix takes it from there to the current pose.
    for (size_t i = 0; i < bones.size(); ++i) skinning[i] = offset[i] * model[i];
}

void ModelInstance::UpdateBoundsFromObject() {
    if (!object || !object->mModel) return;
    // Without a box from the bridge the earlier bounds stay.
    if (const MathLib::Vec4f* box = QIBGetBounds(object)) {
        bounds = MathLib::BBox3(MathLib::Vec3f{box[0].x, box[0].y, box[0].z}, MathLib::Vec3f{box[1].x, box[1].y, box[1].z});
        pvsPoints.changed = true;
    }
}

// The movement bone's pose scaled by f: f of its rotation angle about the
// same axis (a slerp from the identity) and f of its translation,
// orthonormalised. Scaling only the quaternion's w would turn further for
// small f (half a turn at f = 0).
MathLib::Matrix FractionOfPose(const MathLib::Matrix& pose, float f) {
    MathLib::Matrix m = MathLib::Matrix::_identity;
    const MathLib::Quat q(pose);
    // The shortest arc: w made non-negative.
    const float sign = q.w < 0.0f ? -1.0f : 1.0f;
    const float vx = q.x * sign, vy = q.y * sign, vz = q.z * sign, w = q.w * sign;
    const float vlen = std::sqrt(vx * vx + vy * vy + vz * vz);
    MathLib::Quat r = MathLib::Quat::_identity;
    // A pose without rotation has no axis, and the division by vlen below would fail; the result
    // keeps the identity rotation.
    if (vlen > 0.0f) {
        // atan2 gives half the angle. For a quarter turn vlen and w are both about 0.707, so it
        // gives 45 degrees; with f = 0.5 half is 22.5 degrees, and the result turns by 45, half of
        // the 90.
        const float half = f * std::atan2(vlen, w);
        const float s = std::sin(half) / vlen;
        r = MathLib::Quat(vx * s, vy * s, vz * s, std::cos(half));
    }
    m.Set3X3FromQuaternion(r);
    const MathLib::Vec4f& p = pose.row[3];
    m.row[3] = MathLib::Vec4f{p.x * f, p.y * f, p.z * f, 1.0f};
    m.Orthonormalize();
    return m;
}

// Reads the local matrices as the last posing left them, so it does not advance or pose anything
// itself. Without a skeleton or a valid movement bone the answer is no movement.
MathLib::Matrix ModelInstance::GetMovementMatrix(float f) {
    if (!skeleton) return MathLib::Matrix::_identity;
    const int mb = skeleton->GetTemplate()->movementBone;
    if (mb < 0 || mb >= GetNumSubObjects()) return MathLib::Matrix::_identity;
    return FractionOfPose(local[static_cast<size_t>(mb)], f);
}

// The base object goes last, since the light info is told by it which object leaves. Modifiers are
// unlinked, not deleted, and stay their makers' to free; the loops end only because each Remove
// takes the head out of its list.
ModelInstance::~ModelInstance() {
    if (IObjectLightInfo* info = theVornInternal.GetObjectLightInfo()) info->DeregisterObject(object);
    auto& list = InstanceList();
    list.erase(std::remove(list.begin(), list.end(), static_cast<IRenderable*>(this)), list.end());
    if (skeleton) skeleton->RemoveAllAnimations();
    QIBFreeMatrices(animated);
    QIBFreeMatrices(accumulated);
    animated = accumulated = nullptr;
    while (modifiers) modifiers->Remove(modifiers, postModifiers);
    while (postModifiers) postModifiers->Remove(modifiers, postModifiers);
    QIBDestroyBaseObj(object);
}

void ModelInstance::UseReceiveWorldShadow(bool on) {
    Switch(kReceiveWorldShadow, on);
    if (IObjectLightInfo* info = theVornInternal.GetObjectLightInfo()) info->SetObjectShadowFlag(object, on);
}

// The child's matrix stands on the left of its parent's: a child at (0, 1, 0) under an unrotated
// parent at (5, 0, 0) lands at (5, 1, 0). One pass is enough because ResetPose leaves no bone with
// a parent of its own or a higher index.
void ModelInstance::ComputeModelSpace(std::vector<MathLib::Matrix>& out) const {
    out.resize(bones.size());
    for (size_t i = 0; i < bones.size(); ++i)
        out[i] = bones[i].parent < 0 ? local[i] : local[i] * out[static_cast<size_t>(bones[i].parent)];
}

// Runs one list from its head and returns 1 if any Apply reported a change. The next link is read
// after Apply, so a post modifier that removes itself there ends the walk, its link having been
// cleared.
int ModelInstance::RunModifiers(ModelModifier* head, float dt, MathLib::Matrix* l, MathLib::Matrix* m,
                                IAnimatable* self) {
    int changed = 0;
    for (ModelModifier* mod = head; mod; mod = mod->next) {
        mod->Update(dt);
        if (mod->Apply(l, m, self) > 0) changed = 1;
    }
    return changed;
}

void ModelInstance::ApplyAnimations(float dt) {
    // The skeleton's controllers are advanced by UpdateAnimations, not here:
    // posing after an update must not advance them a second time.
    // Only a skinned instance is posed here: a model without a skeleton keeps
    // the bone matrices the game set by hand, and its modifiers do not run.
    if (skeleton) {
        skeleton->ApplyAnimations();
        // This overwrites the local matrices, so bones set by hand on an instance with a skeleton
        // last only until the next posing.
        skeleton->GetBoneMatrices(local.data());
        ComputeModelSpace(model);
        // The result is not needed here, as model space is worked out again in any case before the
        // post modifiers see it.
        RunModifiers(modifiers, dt, local.data(), model.data(), this);
        ComputeModelSpace(model);
        // A post modifier that changes local matrices has to return more than 0, or model space is
        // not recomputed from them. When one does, whatever was written straight into the model
        // matrices is replaced.
        if (RunModifiers(postModifiers, dt, local.data(), model.data(), this) > 0) ComputeModelSpace(model);
        Skin();
    }
    // This also runs for a package model without a skeleton.
    if (packageBones) UpdateBoundsFromObject();
}

MathLib::Matrix ModelInstance::GetSubObjectMatrix(int bone, bool modelSpace) const {
    if (bone < 0 || bone >= GetNumSubObjects()) return MathLib::Matrix::_identity;
    return modelSpace ? model[static_cast<size_t>(bone)] : local[static_cast<size_t>(bone)];
}

MathLib::Matrix ModelInstance::GetBoneOffsetMatrix(int bone) const {
    if (bone < 0 || bone >= GetNumSubObjects()) return MathLib::Matrix::_identity;
    return offset[static_cast<size_t>(bone)];
}

// A package model's bone queries go through the bridge, which reads the
// package's bone table; a model registered on the host answers from its
// description.
bool ModelInstance::BridgeBones() const { return object && QIBGetBoneCount(object) > 0; }

int ModelInstance::GetBoneParentID(int bone) const {
    if (bone < 0 || bone >= GetNumSubObjects()) return -1;
    if (BridgeBones()) return QIBGetBoneParentID(object, bone);
    return bones[static_cast<size_t>(bone)].parent;
}

// The first match wins, and -1 means none. On the host's path names equal in their first 16
// characters count as the same: LongBoneNameNumber1 and LongBoneNameNumber2 both find whichever
// bone stands first.
int ModelInstance::FindNamedSubObjectID(const char* boneName) const {
    if (!boneName) return -1;
    if (BridgeBones()) return QIBFindNamedSubObjectID(object, boneName);
    // The bridge's rule: at most 16 characters, case ignored.
    for (size_t i = 0; i < bones.size(); ++i)
        if (strncasecmp(bones[i].name.c_str(), boneName, 16) == 0) return static_cast<int>(i);
    return -1;
}

// Writes the local matrix only; model space and skinning follow at UpdateMatrices. An index out of
// range is ignored.
void ModelInstance::SetSubObjectMatrix(int bone, const MathLib::Matrix& m) {
    if (bone >= 0 && bone < GetNumSubObjects()) local[static_cast<size_t>(bone)] = m;
}

// The indexed matrix is the bone's local one, the same storage that SetSubObjectMatrix writes, not
// its model-space matrix.
MathLib::Matrix ModelInstance::GetMatrix(int index) const {
    if (index < 0 || index >= GetNumMatrices()) return MathLib::Matrix::_identity;
    return local[static_cast<size_t>(index)];
}

// The text belongs to the bone list, which a change of sub-model may rebuild, so the pointer
// should not be kept across one.
const char* ModelInstance::GetBoneName(int index) const {
    if (index < 0 || index >= GetNumSubObjects()) return nullptr;
    return bones[static_cast<size_t>(index)].name.c_str();
}

void ModelInstance::SetMatrix(const MathLib::Matrix& m, int index) {
    if (index >= 0 && index < GetNumMatrices()) local[static_cast<size_t>(index)] = m;
}

// Gives direct access to the local matrix. ResetPose refills that array, so the pointer must be
// fetched again after a package model changes its sub-model.
MathLib::Matrix* ModelInstance::GetMatrixPointer(int index) {
    if (index < 0 || index >= GetNumMatrices()) return nullptr;
    return &local[static_cast<size_t>(index)];
}

// Carries hand-set local matrices through to the drawn mesh without asking the skeleton or running
// modifiers.
void ModelInstance::UpdateMatrices() {
    ComputeModelSpace(model);
    Skin();
}

void ModelInstance::AddModifier(ModelModifier* m) {
    // Both list heads are passed and the modifier links itself into the one it belongs to; a post
    // modifier takes the second.
    if (m) m->Add(modifiers, postModifiers);
}

void ModelInstance::RemoveModifier(ModelModifier* m) {
    if (m) m->Remove(modifiers, postModifiers);
}

} // namespace Vorn
