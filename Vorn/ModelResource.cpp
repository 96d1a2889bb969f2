#include "Vorn/ModelResource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "Vorn/Vorn.h"
#include "core/ResourceManager.h"
#include "platform/ee/kernel.h"

namespace Vorn {

namespace {
std::map<std::string, ModelDesc>& Models() {
    static std::map<std::string, ModelDesc> models;
    return models;
}
std::vector<IRenderable*>& InstanceList() {
    static std::vector<IRenderable*> list;
    return list;
}
constexpr size_t kInstanceNameLength = 16;
} // namespace

const std::vector<IRenderable*>& GetModelInstanceList() { return InstanceList(); }

ModelInstanceImpl* ModelInstanceImpl::GetInstance(const char* wanted) {
    if (!wanted) return nullptr;
    for (IRenderable* r : InstanceList()) {
        auto* m = static_cast<ModelInstanceImpl*>(r);
        if (std::strncmp(m->name.c_str(), wanted, kInstanceNameLength) == 0) return m;
    }
    return nullptr;
}


void ModelModifier::Add(ModelModifier*& head) {
    prev = nullptr;
    next = head;
    if (head) head->prev = this;
    head = this;
}

void ModelModifier::Remove(ModelModifier*& head) {
    if (prev)
        prev->next = next;
    else if (head == this)
        head = next;
    if (next) next->prev = prev;
    next = prev = nullptr;
}

void RegisterModel(const char* name, const ModelDesc& desc) {
    Models()[name ? name : ""] = desc;
}

void ClearModels() {
    Models().clear();
}

IRenderable* CreateInstance(const char* name, const MathLib::Matrix& m, const char* instanceName) {
    auto it = Models().find(name ? name : "");
    if (it == Models().end()) return nullptr;
    return new ModelInstanceImpl(it->second, m, instanceName ? instanceName : "");
}

ModelInstanceImpl::ModelInstanceImpl(const ModelDesc& desc, const MathLib::Matrix& m, const char* instanceName)
    : name(instanceName), bones(desc.bones), position(m), bounds(desc.bounds), numSubModels(desc.numSubModels) {
    // A bone whose parent is not an earlier bone is made a root.
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].parent >= static_cast<int>(i)) bones[i].parent = -1;
    for (const ModelBone& b : bones) local.push_back(b.restLocal);
    ComputeModelSpace(model);
    for (const MathLib::Matrix& rest : model) {
        MathLib::Matrix inv = rest;
        offset.push_back(inv.SelfInvert());
    }
    skinning.resize(bones.size());
    if (!desc.skeletonName.empty()) BuildSkeleton(desc);
    Skin();
    InstanceList().push_back(this);
}

void ModelInstanceImpl::BuildSkeleton(const ModelDesc& desc) {
    const int count = static_cast<int>(bones.size());
    RsrcManager::IResource* r =
        RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool()->LoadResource(desc.skeletonName.c_str());
    auto* t = dynamic_cast<ZULD::SkeletonTemplate*>(r);
    if (!t || t->IsEmpty() || t->boneCount != count) {
        scePrintf("Vorn: model %s: skeleton template %s %s; the model stays at rest\n", name.c_str(),
                  desc.skeletonName.c_str(),
                  !t ? "does not load" : t->IsEmpty() ? "is empty" : "has another bone count");
        return;
    }
    geometry = std::make_unique<ZULD::GeometryInfo>(count);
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
    prefix = desc.animationPrefix;
    geometry->namePrefix = prefix.empty() ? nullptr : prefix.c_str();
    std::vector<MathLib::Matrix> rest;
    for (const ModelBone& b : bones) rest.push_back(b.restLocal);
    skeleton = std::make_unique<ZULD::Skeleton>(*t, *geometry, rest.data());
}

void ModelInstanceImpl::Skin() {
    for (size_t i = 0; i < bones.size(); ++i) skinning[i] = offset[i] * model[i];
}

MathLib::Matrix ModelInstanceImpl::GetMovementMatrix(float f) {
    MathLib::Matrix m = MathLib::Matrix::_identity;
    if (!skeleton) return m;
    const int mb = skeleton->GetTemplate()->movementBone;
    if (mb < 0 || mb >= GetNumBones()) return m;
    MathLib::Quat q(local[static_cast<size_t>(mb)]);
    const MathLib::Vec4f& p = local[static_cast<size_t>(mb)].row[3];
    q.w *= f;
    m.Set3X3FromQuaternion(q);
    m.row[3] = MathLib::Vec4f{p.x * f, p.y * f, p.z * f, 1.0f};
    m.Orthonormalize();
    return m;
}

ModelInstanceImpl::~ModelInstanceImpl() {
    auto& list = InstanceList();
    list.erase(std::remove(list.begin(), list.end(), static_cast<IRenderable*>(this)), list.end());
    if (skeleton) skeleton->RemoveAllAnimations();
    while (preModifiers) preModifiers->Remove(preModifiers);
    while (postModifiers) postModifiers->Remove(postModifiers);
}

void ModelInstanceImpl::ComputeModelSpace(std::vector<MathLib::Matrix>& out) const {
    out.resize(bones.size());
    for (size_t i = 0; i < bones.size(); ++i)
        out[i] = bones[i].parent < 0 ? local[i] : local[i] * out[static_cast<size_t>(bones[i].parent)];
}

bool ModelInstanceImpl::RunModifiers(ModelModifier* head, float dt, MathLib::Matrix* l, MathLib::Matrix* m,
                                     IAnimatable* self) {
    bool changed = false;
    for (ModelModifier* mod = head; mod; mod = mod->next) {
        mod->Update(dt);
        changed |= mod->Apply(l, m, self);
    }
    return changed;
}

void ModelInstanceImpl::ApplyAnimations(float dt) {
    // The skeleton's controllers are advanced by UpdateAnimations, not here:
    // posing after an update must not advance them a second time.
    if (skeleton) {
        skeleton->ApplyAnimations();
        skeleton->GetBoneMatrices(local.data());
    } else {
        for (size_t i = 0; i < bones.size(); ++i) local[i] = bones[i].restLocal;
    }
    ComputeModelSpace(model);
    RunModifiers(preModifiers, dt, local.data(), model.data(), this);
    ComputeModelSpace(model);
    if (RunModifiers(postModifiers, dt, local.data(), model.data(), this)) ComputeModelSpace(model);
    Skin();
}

MathLib::Matrix ModelInstanceImpl::GetSubObjectMatrix(int bone, bool modelSpace) const {
    if (bone < 0 || bone >= GetNumBones()) return MathLib::Matrix::_identity;
    return modelSpace ? model[static_cast<size_t>(bone)] : local[static_cast<size_t>(bone)];
}

MathLib::Matrix ModelInstanceImpl::GetBoneOffsetMatrix(int bone) const {
    if (bone < 0 || bone >= GetNumBones()) return MathLib::Matrix::_identity;
    return offset[static_cast<size_t>(bone)];
}

int ModelInstanceImpl::GetBoneParentID(int bone) const {
    if (bone < 0 || bone >= GetNumBones()) return -1;
    return bones[static_cast<size_t>(bone)].parent;
}

int ModelInstanceImpl::FindNamedSubObjectID(const char* boneName) const {
    if (!boneName) return -1;
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == boneName) return static_cast<int>(i);
    return -1;
}

MathLib::Matrix ModelInstanceImpl::GetMatrix(int index) const {
    if (index < 0 || index >= GetNumMatrices()) return MathLib::Matrix::_identity;
    return local[static_cast<size_t>(index)];
}

const char* ModelInstanceImpl::GetBoneName(int index) const {
    if (index < 0 || index >= GetNumBones()) return nullptr;
    return bones[static_cast<size_t>(index)].name.c_str();
}

void ModelInstanceImpl::SetMatrix(const MathLib::Matrix& m, int index) {
    if (index >= 0 && index < GetNumMatrices()) local[static_cast<size_t>(index)] = m;
}

MathLib::Matrix* ModelInstanceImpl::GetMatrixPointer(int index) {
    if (index < 0 || index >= GetNumMatrices()) return nullptr;
    return &local[static_cast<size_t>(index)];
}

void ModelInstanceImpl::UpdateMatrices() {
    ComputeModelSpace(model);
    Skin();
}

void ModelInstanceImpl::AddModifier(ModelModifier* m) {
    if (!m) return;
    if (dynamic_cast<ModelPostModifier*>(m))
        m->Add(postModifiers);
    else
        m->Add(preModifiers);
}

void ModelInstanceImpl::RemoveModifier(ModelModifier* m) {
    if (!m) return;
    if (dynamic_cast<ModelPostModifier*>(m))
        m->Remove(postModifiers);
    else
        m->Remove(preModifiers);
}

} // namespace Vorn
