// Portal files: reading must never crash, and a manager that reads must be
// safe to walk from cameras inside and outside its cells.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Vorn/FileManager.h"
#include "Vorn/PVS.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/DemoRooms.h"
#include "tools/lib/PortalWriter.h"

namespace {

class BytesFile : public Vorn::IFile {
public:
    BytesFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Read(void* buffer, int count) override {
        if (count < 0 || static_cast<size_t>(count) > size_ - pos_) return false;
        std::memcpy(buffer, data_ + pos_, static_cast<size_t>(count));
        pos_ += static_cast<size_t>(count);
        return true;
    }
    void Skip(int count) override { pos_ += static_cast<size_t>(count); }
    bool AtEOF() override { return pos_ >= size_; }
    unsigned int GetSize() override { return static_cast<unsigned int>(size_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    BytesFile file(data, size);
    Vorn::PVSManager* pvs = Vorn::IPVSManagerInternal::Create(&file);
    const MathLib::Matrix view = MathLib::Matrix::_identity;
    for (float x : {-2000.0f, -1.0f, 500.0f, 1000.0f, 1500.0f, 90000.0f}) {
        MathLib::Matrix camera = MathLib::Matrix::_identity;
        camera.row[3] = MathLib::Vec4f{x, 100.0f, 0.0f, 1.0f};
        pvs->Process(&camera, &view, &view);
        MathLib::Vec3f p{x, 100.0f, 0.0f};
        pvs->GetCellIdFromPoint(&p);
        pvs->GetClosestViablePortal(&p);
        pvs->IsPointVisible(&p);
        for (int i = -1; i <= pvs->GetNumCells(); ++i) pvs->IsCellVisible(i);
    }
    delete pvs;
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    tools::Bytes demo;
    if (tools::DemoLevelPortalFile("1-01", demo)) seeds.push_back(demo);
    // Three cells in a row, the middle portal joined by all three.
    std::vector<tools::PortalRoom> rooms{{{0, 0, 0}, {100, 100, 100}}, {{100, 0, 0}, {200, 100, 100}},
                                         {{200, 0, 0}, {300, 100, 100}}};
    std::vector<tools::PortalDoorway> doors{{{{{100, 0, 0}, {100, 100, 0}, {100, 100, 100}, {100, 0, 100}}}, {0, 1, 2}},
                                            {{{{200, 0, 0}, {200, 100, 0}, {200, 100, 100}, {200, 0, 100}}}, {1, 2}}};
    seeds.push_back(tools::WritePortalFile(tools::PortalFileFromRooms(rooms, doors)));
    // Eleven cells joined pairwise by 55 portals in one plane: the walk
    // from a camera close to them all is bounded.
    seeds.push_back(tools::WritePortalFile(tools::PortalClique(11)));
}
