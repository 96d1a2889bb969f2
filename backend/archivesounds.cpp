// Sounds found in an opened resource archive, handed to the audio library
// and registered by name.
#include "backend/audiowrapper.h"

#include <cstring>
#include <string>
#include <vector>

#include "Vorn/FileManager.h"
#include "audio/KAV.h"

namespace {

// An archive entry read whole, seen by the audio library as a file.
class MemorySoundFile : public KAV::ISndFile {
public:
    // Takes over the byte vector, so the data stays valid after the archive's own file object is
    // deleted.
    MemorySoundFile(std::vector<unsigned char> data, const char* entryName)
        : bytes(std::move(data)), fileName(entryName) {}
    void* GetInterface(const KAV::IInterface&, void*) override { return nullptr; }
    unsigned AddRef() override { return ++refs; }
    // Counts down and stops at 0 without deleting: AddCatalogResources keeps this object on its
    // stack, and leaving the scope ends it.
    unsigned Release() override { return refs > 0 ? --refs : 0; }
    bool eof() override { return pos >= bytes.size(); }
    unsigned fsize() override { return static_cast<unsigned>(bytes.size()); }
    unsigned ftell() override { return static_cast<unsigned>(pos); }
    int fseek(int offset, unsigned origin) override {
        // Origin 0 counts from the start, 2 from the end, and other values from the position. The
        // offset is added, so with 100 bytes, origin 2 and -10 give 90. A target before the start
        // is refused with -1; one past the end is accepted.
        long long base = origin == 0 ? 0 : (origin == 2 ? static_cast<long long>(bytes.size()) : static_cast<long long>(pos));
        long long to = base + offset;
        if (to < 0) return -1;
        pos = static_cast<std::size_t>(to);
        return 0;
    }
    // Returns the bytes copied, not the items: size 4 and count 10 with 25 bytes left copies 25
    // and returns 25.
    unsigned fread(void* buffer, unsigned size, unsigned count) override {
        unsigned long long want = static_cast<unsigned long long>(size) * count;
        // fseek may have left the position past the end; without this test the unsigned
        // subtraction would wrap to a huge length.
        std::size_t left = pos < bytes.size() ? bytes.size() - pos : 0;
        std::size_t n = want < left ? static_cast<std::size_t>(want) : left;
        if (n) std::memcpy(buffer, bytes.data() + pos, n);
        pos += n;
        return static_cast<unsigned>(n);
    }
    const char* name() override { return fileName.c_str(); }

private:
    std::vector<unsigned char> bytes;
    std::string fileName;
    std::size_t pos = 0;
    unsigned refs = 1;
};

} // namespace

bool AudioWrapper::IsSoundName(const char* name) {
    std::size_t n = name ? std::strlen(name) : 0;
    if (n < 4) return false;
    // The last four characters, lowered below: "DOOR.WAV" gives ".wav" and passes.
    std::string ext(name + n - 4);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".wav" || ext == ".xbr";
}

void AudioWrapper::AddCatalogResources(Vorn::IWad* wad) {
    KAV::ISndSystem* engine = KAV::ISndSystem::GetInstance(nullptr);
    auto* archive = dynamic_cast<Vorn::IWadInternal*>(wad);
    if (!engine || !archive) return;
    auto* manager = static_cast<KAV::ISndRsrcManager*>(engine->GetInterface(KAV::IID_ISndResource));
    if (!manager) return;
    std::vector<std::string> names;
    // All names are copied before the first file is opened, so the loop below does not depend on
    // the archive's cursor.
    archive->ResetNextDependantResource();
    while (const char* n = archive->GetNextDependantResource()) names.push_back(n);
    archive->ResetNextDependantResource();
    for (const std::string& entry : names) {
        // A name needs room for its terminator in the descriptor, so one of kNameSize characters
        // or more is skipped.
        if (!IsSoundName(entry.c_str()) || entry.size() >= KAV::_OBJECTDESC::kNameSize) continue;
        KAV::_OBJECTDESC desc;
        Vorn::IFile* file = archive->OpenFile(entry.c_str());
        if (!file) continue;
        std::vector<unsigned char> bytes(file->GetSize());
        // An empty entry counts as read, because there is no buffer to read into.
        bool ok = bytes.empty() || file->Read(bytes.data(), static_cast<int>(bytes.size()));
        delete file;
        if (!ok) continue;
        MemorySoundFile sound(std::move(bytes), entry.c_str());
        desc.flags = KAV::OBJDESC_NAMED | KAV::OBJDESC_FILE;
        KAV::NormaliseSoundName(entry.c_str(), desc.name, sizeof desc.name);
        desc.file = &sound;
        // A name registered already is found, not read again.
        if (KAV::ISndResource* r = manager->Load(&desc)) r->Release();
    }
}
