// Entity support points of models (named target points, foot points, camera
// points, per sub-model), read from the support files the renderer's
// dependency manager offers and cached by file name for the level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Components/MathLib/MathLib"
#include "Vorn/Dependency.h"

namespace Vorn {
class IFile;
}

struct CameraPoint {
    unsigned char bytes[8]; // kept exactly as read
};

struct TargetPoint {
    MathLib::Vec3f position;
    std::string name;
};

struct ModelInfoBlock {
    std::vector<TargetPoint> targets;
    std::vector<MathLib::Vec3f> feet;
    std::vector<CameraPoint> cameras;
};

class EntityModelInfo {
public:
    virtual ~EntityModelInfo() {}
    virtual int GetNumTargetPoints(int sub) const = 0;
    virtual bool GetTargetPoint(int sub, int index, MathLib::Vec3f& out) const = 0;
    virtual bool GetTargetPoint(int sub, const char* name, MathLib::Vec3f& out) const = 0;
    virtual int GetNumFootPoints(int sub) const = 0;
    virtual bool GetFootPoint(int sub, int index, MathLib::Vec3f& out) const = 0;
    virtual int GetNumCameraPoints(int sub) const = 0;
    virtual bool GetCameraPoint(int sub, int index, CameraPoint& out) const = 0;

    // The cached info of a support file, or null.
    static EntityModelInfo* Find(const char* fileName);
};

// Queries for a sub-model outside the loaded blocks answer 0 or false.
class InternalEntityModelInfo : public EntityModelInfo {
public:
    int GetNumTargetPoints(int sub) const override;
    bool GetTargetPoint(int sub, int index, MathLib::Vec3f& out) const override;
    bool GetTargetPoint(int sub, const char* name, MathLib::Vec3f& out) const override;
    int GetNumFootPoints(int sub) const override;
    bool GetFootPoint(int sub, int index, MathLib::Vec3f& out) const override;
    int GetNumCameraPoints(int sub) const override;
    bool GetCameraPoint(int sub, int index, CameraPoint& out) const override;

    // Reads one support file image. Every count and length is checked
    // against what remains; false (with a message, and no blocks kept) for a
    // truncated or malformed file.
    bool Load(const unsigned char* data, std::size_t size, const char* fileName = "");
    // Reads the whole file and parses it as above; false also when the read
    // fails.
    bool Load(Vorn::IFile* file, const char* fileName = "");

    std::vector<ModelInfoBlock> blocks;

private:
    const ModelInfoBlock* Block(int sub) const;
};

// File names ordered as the resource manager orders them.
struct FilenameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

// Support files offered as dependencies are opened through the renderer's
// file manager and cached by file name.
class EntityModelInfoDependencyHandler : public Vorn::IDependencyHandler {
public:
    ~EntityModelInfoDependencyHandler() override { cache.clear(); }
    bool HandleDependency(const char* fileName, const char* type, int typeLength) override;

    std::map<std::string, InternalEntityModelInfo, FilenameLess> cache;
};

extern EntityModelInfoDependencyHandler theInfoHandler;

void InitEntityModelInfoDependencyHandler();
void FinalEntityModelInfoDependencyHandler();
void ClearEntityModelInfoData();
