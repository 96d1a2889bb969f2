// Light records: an animating light's record read from any instance data,
// then placed and run for a few frames.
#include <cstdint>
#include <string>
#include <vector>

#include "Components/EntityLibs/LightEntities.h"
#include "core/DbgPrint.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/LightWriter.h"
#include "world/PersistData.h"

namespace {

// Byte 0 of the input chooses the variations and the bytes after it are the light's record. The
// header is read from the PersistData first, then InstanceSource hands the same object to
// ReadLightAnimationRecord, one integer or float at a time, to fill the animator's record. The
// animator is placed, run for eight frames, perhaps toggled or put out, and run once more.
class InstanceSource : public LightRecordSource {
public:
    explicit InstanceSource(PersistData& r) : record(r) {}
    int Int() override {
        // Starts at zero so that a read which stores nothing still returns a defined value.
        int v = 0;
        record.ReadIntData(&v);
        return v;
    }
    float Float() override {
        float v = 0;
        record.ReadFloatData(&v);
        return v;
    }
    PersistData& record;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    if (size < 1) return 0;
    PersistData record;
    record.instanceData = data + 1;
    record.instanceDataLength = static_cast<int>(size - 1);
    int header = 0;
    record.ReadHeader(&header);
    InstanceSource source(record);
    LightAnimator animator;
    ReadLightAnimationRecord(source, animator.record, (data[0] & 1) != 0);
    animator.Place(nullptr);
    for (int i = 0; i < 8; ++i) animator.Update(nullptr, 1.0f / 60.0f);
    if (data[0] & 2) animator.Toggle(nullptr);
    if (data[0] & 4) animator.GoOut(nullptr);
    // One more frame, so that the state left by Toggle or GoOut is also run.
    animator.Update(nullptr, 1.0f / 60.0f);
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    tools::LightAnimationFields anim{};
    anim.cycleCurve = 2;
    anim.cyclePeriod = 1.5f;
    anim.switchedOn = true;
    std::vector<unsigned char> spot = tools::AnimatingSpotLightData(anim);
    // A leading 1 sets bit 0 alone: the record is read with true, and neither Toggle nor GoOut is
    // called.
    spot.insert(spot.begin(), 1);
    seeds.push_back(spot);
    std::vector<unsigned char> direct = tools::AnimatingDirectLightData(anim);
    // 6 is binary 110, so this record is read with false and then gets both Toggle and GoOut.
    direct.insert(direct.begin(), 6);
    seeds.push_back(direct);
}
