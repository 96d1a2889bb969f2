// Fuzzes a camera's reading of its map record's instance data.
#include <cstdint>
#include <cstring>
#include <vector>

#include "world/PersistData.h"
#include "world/SceneView.h"

// Reads the record into a fresh camera, then builds the perspective matrix from whatever was read,
// so odd values also go through that arithmetic. The matrix itself is not checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PersistData record;
    std::vector<unsigned char> bytes(data, data + size);
    record.instanceData = bytes.empty() ? nullptr : bytes.data();
    record.instanceDataLength = static_cast<int>(bytes.size());
    CameraModel camera;
    camera.Persist(&record);
    MathLib::Matrix m;
    camera.GetPerspectiveMatrix(&m);
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    const struct {
        int32_t value;
        float fov;
    } cameras[] = {{0, 70.0f}, {3, 45.0f}, {-1, 179.0f}, {7, 0.0f}};
    for (const auto& c : cameras) {
        std::vector<uint8_t> s(8);
        // The record is eight bytes: the integer at offset 0, the field of view at offset 4.
        std::memcpy(s.data(), &c.value, 4);
        std::memcpy(s.data() + 4, &c.fov, 4);
        seeds.push_back(s);
        // The same record cut after the integer, so the field of view is absent.
        seeds.push_back(std::vector<uint8_t>(s.begin(), s.begin() + 4));
    }
}
