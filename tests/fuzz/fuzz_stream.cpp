// Fuzzes the cutscene stream reader and the cutscene manager: the input is
// played as a stream in entity mode, with a model instance of the name the
// demo stream binds, then asked for its cameras and entities.
#include <cstdint>
#include <memory>
#include <vector>

#include "Components/Zuld/CutsceneManager.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tests/Vorn/TestEngines.h"
#include "tools/lib/ZuldWriter.h"

// Plays the input as a cutscene against a small world built by hand: a bare engine, an archive
// holding the bytes as "s", and one model instance. The manager loads the stream by that name and
// is updated and queried while it plays. The world is taken down in reverse, with the manager
// first and the global engine pointer cleared last.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static testengine::BareEngine engine;
    theVorn = &engine;
    rigtest::MemoryArchive files;
    files.Add("s", tools::Bytes(data, data + size));
    Vorn::ModelDesc desc;
    // The list is still empty for the first name, so "Walker01" becomes the root with parent -1
    // and the other three get parent 0.
    for (const char* name : {"Walker01", "MovementDummy", "Bone2", "Bone3"})
        desc.bones.push_back({name, desc.bones.empty() ? -1 : 0, MathLib::Matrix::_identity});
    Vorn::RegisterModel("w.mdl", desc);
    std::unique_ptr<Vorn::IRenderable> walker(Vorn::CreateInstance("w.mdl", MathLib::Matrix::_identity, "Walker01"));
    {
        // The inner scope destroys the manager before the walker and the models it may have bound.
        CutsceneManager manager;
        manager.Start("s", nullptr);
        // At most 64 steps of 0.05, or 3.2 seconds, so a long stream cannot hold up the run.
        for (int i = 0; i < 64 && manager.IsPlaying(); ++i) {
            manager.Update(0.05f);
            manager.SetCurrentCamera(i % 3);
            manager.GetCamera();
            manager.GetCameraIndex("Close");
            int index = 0;
            // The body is empty because GetEntityName has to advance the index itself; the loop
            // ends at the first null name.
            while (manager.GetEntityName(index)) {
            }
        }
    }
    walker.reset();
    Vorn::ClearModels();
    theVorn = nullptr;
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    seeds.push_back(tools::IntroStream::Write());
    tools::StreamWriter w;
    w.Header(tools::MakeStreamHeader(30, 3, 1, 1, 4));
    w.Entities(*tools::MakeEntityTable({{{"Walker01", "Bone2"}, {1, 2}}}, 3));
    w.Cameras(*tools::MakeCameraTable({{"Close", 2}}));
    w.Vertices(0.0f, {0, 0, 0, 0, 1, 0});
    w.VertexDeltas(0.0f, {1, 2, 3, 4, 5, 6});
    w.Trigger({"SwitchToCamera", "Camera", 0.0f, 0, {{"camera", "Close", 0, 0}}});
    w.Transforms(0.1f, std::vector<tools::ZOrient>(3), std::vector<tools::ZPos>(3));
    w.CameraValues(0.1f, {1.0f});
    seeds.push_back(w.bytes);
}
