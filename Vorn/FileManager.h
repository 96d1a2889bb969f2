// The renderer's file interfaces: the file manager, resource archives, their
// entries and the raw readers below them.
#pragma once

namespace RsrcManager {
class ResourcePool;
}

namespace Vorn {

class IVorn;

enum ResourceType { kResourceFile = 0, kResourceMap = 4 };
enum OpenWadFlag { kOpenWadWithPackage = 0, kOpenWadNoPackage = 1 };

// One readable entry of an archive. The caller owns it and deletes it before
// the archive is closed.
class IFile {
public:
    virtual ~IFile() {}
    virtual bool Read(void* buffer, int count) = 0;
    virtual void Skip(int count) = 0;
    virtual bool AtEOF() = 0;
    virtual unsigned int GetSize() = 0;
};

class IDependantResource {
public:
    virtual ~IDependantResource() {}
    virtual const char* GetFilename() = 0;
    virtual unsigned int GetPosition() = 0;
    virtual bool ShouldBeCached() = 0;
};

// The raw reader of an archive on one medium.
class IWadPlatformSpecific {
public:
    virtual ~IWadPlatformSpecific() {}
    virtual bool OpenWAD(const char* name) = 0;
    virtual void CloseWAD() = 0;
    virtual int Read(void* buffer, int count) = 0;
    virtual int Tell() = 0;
    virtual bool Seek(int position) = 0;
    // Host addition after the medium's own operations: the size of the open
    // file in bytes, or -1 when the medium cannot tell. The catalogue reader
    // uses it to bound the record count it believes.
    virtual int GetSize() { return -1; }
};

class IWad {
public:
    virtual ~IWad() {}
    virtual int GetNumDependantResources() = 0;
    virtual void ResetNextDependantResource() = 0;
    virtual const char* GetNextDependantResource() = 0;
    virtual void RegisterResources(IVorn* engine, RsrcManager::ResourcePool* pool, bool skipLast) = 0;
};

class IWadInternal : public IWad {
public:
    virtual IFile* OpenFile(const char* name) = 0;
    virtual IDependantResource* GetDependantResource(int index) = 0;
    // Opens the archive at path through the reader; null when the reader
    // cannot open it. The archive is returned whatever its catalogue read
    // reported.
    static IWadInternal* Create(const char* path, IWadPlatformSpecific* reader);
};

class IFileManager {
public:
    virtual ~IFileManager() {}
    virtual IWad* OpenWAD(const char* name, ResourceType type, OpenWadFlag flag) = 0;
    virtual IWad* GetCurWAD() = 0;
    virtual void CloseWAD() = 0;
    virtual IFile* OpenFile(const char* name, ResourceType type) = 0;
    virtual const char* GetLocalFilename(const char*, ResourceType) { return nullptr; }
    virtual int GetMediaType() const { return 0; }
    // Host addition: whether the package the last OpenWAD asked for along
    // with its archive (kOpenWadWithPackage) was loaded; true after an open
    // without one. A caller that needs the package says when it is missing:
    // most archives' packages need not exist.
    virtual bool LastPackageLoaded() const { return true; }
};

} // namespace Vorn
