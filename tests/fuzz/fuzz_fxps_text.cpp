// The effects' text form both ways: any text is read; what it reads as is
// counted and written out, and the written text is read again. A tree the
// writer can write whole (every struct and parameter member set, each
// enumeration on a member, no resource named with a double quote or "!")
// must read back as a tree that writes the very same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "effects/EffectsFxps.h"
#include "effects/EffectsUtil.h"
#include "tests/fuzz/writable_tree.h"
#include "tools/lib/DemoEffects.h"
#include "tools/lib/FxpsWriter.h"

namespace {

void RegisterAll() {
    static bool done = false;
    if (done) return;
    done = true;
    EffectsUtil::ConstructRegistry();
    EffectsUtil::Register_SimpleParticleSystem();
    EffectsUtil::Register_Effects_VornPointSpriteParticleRenderer();
    EffectsUtil::Register_Effects_VornLimitedSizePointSpriteParticleRenderer();
    EffectsUtil::RegisterParticleConstructors();
    EffectsUtil::Register_Int();
    EffectsUtil::Register_Bool();
    EffectsUtil::Register_Matrix();
}

using namespace EffectsUtil;

// What a raw value must be for the writer to give it back.
bool RawWritable(IRawValue* r) {
    const std::string type = r->GetType() ? std::string(r->GetType()->GetName()) : std::string();
    return type == "int" || type == "bool" || type == "float" || type == "Metres" || type == "Seconds" ||
           type == "Hertz" || type == "MetresPerSecond" || type == "Degrees";
}

// Whether the writer gives the whole tree in a form the reader takes back.
bool Writable(IValue* v) { return fuzzfx::Writable(v, RawWritable); }

// The chain a deep file made: `levels` structs, each set as member x of
// the one made before it.
std::string DeepChain(int levels) {
    std::string text = "FXPS\n0\n";
    for (int i = 0; i < levels; ++i) text += "Vec3f struct-make !\n";
    for (int i = 1; i < levels; ++i) text += "x struct-set !\n";
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegisterAll();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<IValue> root(Parse(text.c_str()));
    if (!root) return 0;
    if (CountValues(root.get()) < 1) std::abort();
    const std::string written = ToString(root.get());
    std::string reason;
    std::unique_ptr<IValue> again(Parse(MakeParsable(written).c_str(), &reason));
    if (!Writable(root.get())) return 0;
    if (!again) {
        std::fprintf(stderr, "a whole tree's text does not read back: %s\n%s\n", reason.c_str(), written.c_str());
        std::abort();
    }
    if (ToString(again.get()) != written || CountValues(again.get()) != CountValues(root.get())) {
        std::fprintf(stderr, "a whole tree reads back as another:\n%s\n", written.c_str());
        std::abort();
    }
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    auto add = [&seeds](std::string const& s) { seeds.emplace_back(s.begin(), s.end()); };
    for (tools::DemoEffect const& e : tools::DemoEffects()) {
        const std::string text = tools::WriteFxps(e.tree);
        add(text);
        // Cut in half, and without its last "!".
        add(text.substr(0, text.size() / 2));
        add(text.substr(0, text.rfind('!')));
    }
    add(tools::WriteFxps(tools::FxArray("Array<Effects::IParticleAttribute*>",
                                         {tools::FxObject("ConstantLifetimeAttribute",
                                                          {{"lifetime", tools::FxFloat(2.5f, "Seconds")}})})));
    add(tools::WriteFxps(tools::FxEnum("Effects::ChannelID", "Effects::CAMERA_X")));
    add(tools::WriteFxps(tools::FxInt(-3)));
    add(tools::WriteFxps(tools::FxBool(true)));
    add("FXPS\n0\nTextureResource \"a b\"resource-make !");
    // The deep files that overflowed the stack: 5,000 and 50,000 levels.
    add(DeepChain(5000));
    add(DeepChain(50000));
}
