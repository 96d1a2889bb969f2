// Renderable model instances and the interfaces the game reaches them by:
// animation and bones, model queries, position edits, and the modifiers that
// bend a posed skeleton.
#pragma once

#include "Components/MathLib/MathLib"

namespace ZULD {
class Skeleton;
}

namespace Vorn {

class IAnimatable;
class IModelQueryable;
class ISprite;
class IModelEditable;
class IZUVEffectInterface;
class IGlass;

// A bone modifier. Pre-modifiers run on the posed skeleton before the
// model-space matrices are recomputed, post-modifiers after; Apply returns
// true when it changed a bone.
class ModelModifier {
public:
    virtual ~ModelModifier() {}
    // Links into or out of a model's modifier list.
    virtual void Add(ModelModifier*& head);
    virtual void Remove(ModelModifier*& head);
    virtual bool Apply(MathLib::Matrix* local, MathLib::Matrix* model, IAnimatable* animatable) = 0;
    virtual void Update(float dt) = 0;

    ModelModifier* next = nullptr;
    ModelModifier* prev = nullptr;
};

class ModelPostModifier : public ModelModifier {};

class IRenderable {
public:
    virtual ~IRenderable() {}
    virtual void SetMatrix(const MathLib::Matrix& m) = 0;
    virtual MathLib::BBox3 GetBounds() const = 0;
    virtual IAnimatable* GetAnimatableInterface() = 0;
    virtual IModelQueryable* GetModelQueryableInterface() = 0;
    virtual IModelEditable* GetModelEditableInterface() = 0;
    // Screen sprites (Vorn/Render.h) answer with themselves; models with null.
    virtual ISprite* GetSpriteInterface() { return nullptr; }
    // Shows or hides the instance.
    virtual void Enable(bool on) { enabled_ = on; }
    bool IsEnabled() const { return enabled_; }
    // The instance's world matrix (identity for those that keep none).
    virtual const MathLib::Matrix& GetMatrix() const { return MathLib::Matrix::_identity; }
    // The instance name ("" for those that keep none); at most 16 characters are kept.
    virtual const char* GetInstanceName() const { return ""; }
    virtual void SetInstanceName(const char*) {}
    // Rope, cloth and trail effects, and glass panes answer with themselves.
    virtual IZUVEffectInterface* GetZUVEffectInterface() { return nullptr; }
    virtual IGlass* GetGlassInterface() { return nullptr; }

private:
    bool enabled_ = true;
};

class IAnimatable {
public:
    virtual ~IAnimatable() {}
    virtual MathLib::Matrix GetSubObjectMatrix(int bone, bool modelSpace) const = 0;
    // The bone's inverse rest-pose matrix.
    virtual MathLib::Matrix GetBoneOffsetMatrix(int bone) const = 0;
    virtual int GetBoneParentID(int bone) const = 0;
    // -1 when there is no such bone.
    virtual int FindNamedSubObjectID(const char* name) const = 0;
    virtual ZULD::Skeleton* GetSkeleton() = 0;
    virtual void ApplyAnimations(float dt) = 0;
    virtual void AddModifier(ModelModifier* m) = 0;
    virtual void RemoveModifier(ModelModifier* m) = 0;
    virtual MathLib::Matrix GetMovementMatrix(float dt) = 0;
    // Number of bones; every bone index is checked against it.
    virtual int GetNumBones() const = 0;
};

class IModelQueryable {
public:
    virtual ~IModelQueryable() {}
    virtual void UseReceiveWorldShadow(bool) = 0;
    virtual void UseStencilCastingShadow(bool) = 0;
    virtual void UseBlobShadow(bool) = 0;
    virtual void SetIgnorePVS(bool) = 0;
    virtual int GetNumSubModels() const = 0;
    virtual int GetSubModel() const = 0;
    virtual void SetSubModel(int) = 0;
};

class IModelEditable {
public:
    virtual ~IModelEditable() {}
    virtual const MathLib::Matrix& GetPosition() const = 0;
    // The animated (bone-local) matrices: their count, matrix i, its bone's
    // name (null out of range) and a pointer to it.
    virtual int GetNumMatrices() const = 0;
    virtual MathLib::Matrix GetMatrix(int index) const = 0;
    virtual const char* GetBoneName(int index) const = 0;
    // Places the instance (no blob shadow is drawn).
    virtual void SetPosition(const MathLib::Matrix& m) = 0;
    virtual void SetMatrix(const MathLib::Matrix& m, int index) = 0;
    virtual MathLib::Matrix* GetMatrixPointer(int index) = 0;
    // Recomputes the model-space and skinning matrices from the animated ones.
    virtual void UpdateMatrices() = 0;
    // Vertex animation is not supported on this platform: no buffer, and
    // updating does nothing.
    virtual void* GetVertexBufferPointer(int, int) { return nullptr; }
    virtual void UpdateVertices(int, int) {}
};

} // namespace Vorn
