// Resource archives: any bytes open (or not) and every entry reads safely.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DbgPrint.h"
#include "core/WadArchive.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/WadWriter.h"

// Opens the input as an archive held in memory, then fetches entries by index, reopens each by its
// own filename and reads it through in chunks. The contents are dropped, so only a crash or a
// sanitizer report counts as a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    // Declared before wad, so it is destroyed after the archive that was given its address.
    tools::MemoryWadReader reader(tools::Bytes(data, data + size));
    std::unique_ptr<Vorn::IWadInternal> wad(Vorn::IWadInternal::Create("fuzz.wad", &reader));
    if (!wad) return 0;
    const int n = wad->GetNumDependantResources();
    // The cap of 64 bounds the work when the input claims a huge number of entries.
    for (int i = 0; i < n && i < 64; ++i) {
        std::unique_ptr<Vorn::IDependantResource> r(wad->GetDependantResource(i));
        if (!r) continue;
        std::unique_ptr<Vorn::IFile> f(wad->OpenFile(r->GetFilename()));
        if (!f) continue;
        std::vector<unsigned char> buffer(4096);
        unsigned int left = f->GetSize();
        while (left > 0 && !f->AtEOF()) {
            // A size of 10000 is read as 4096, 4096 and 1808.
            const int step = static_cast<int>(left < buffer.size() ? left : buffer.size());
            if (!f->Read(buffer.data(), step)) break;
            left -= static_cast<unsigned int>(step);
        }
    }
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    // Two filled entries that differ in their flag, one entry with no bytes, and an archive with
    // no entries.
    std::vector<std::vector<tools::WadEntry>> sets = {
        {{"a.txt", tools::BytesOf("hello"), false}, {"models\\b.ENTSupp", tools::Bytes(300, 7), true}},
        {{"only", tools::Bytes(), false}},
        {},
    };
    for (const auto& entries : sets) {
        tools::Bytes out;
        std::string error;
        if (tools::PackWad(entries, out, error)) seeds.push_back(out);
    }
}
