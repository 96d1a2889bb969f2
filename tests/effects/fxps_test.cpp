// The effects' text form: the reader on written, hand-made and broken texts,
// and the game's writer against our own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "effects/EffectsFxps.h"
#include "tests/effects/RegistryTestKit.h"
#include "tools/lib/FxpsWriter.h"

namespace {

using namespace EffectsUtil;
using namespace tools;

struct FxpsTest : regkit::RegistryTest {
    FxpsTest() {
        Register_SimpleParticleSystem();
        RegisterParticleConstructors();
        Register_Int();
        Register_Bool();
    }
};

float FloatOf(IValue* v) {
    float f = 0.0f;
    EXPECT_TRUE(v && v->GetRawValueInterface());
    if (v && v->GetRawValueInterface()) v->GetRawValueInterface()->Write(&f);
    return f;
}

int IntOf(IValue* v) {
    int i = 0;
    if (v && v->GetRawValueInterface()) v->GetRawValueInterface()->Write(&i);
    return i;
}

const char* kWorkedExample = "FXPS\n0\n"
                             "ConstantColourAttribute object-make !\n"
                             "colour Rgba struct-make !\n"
                             "red float 1.000000 raw-make ! struct-set !\n"
                             "green float 0.500000 raw-make ! struct-set !\n"
                             "blue float 0.000000 raw-make ! struct-set !\n"
                             "alpha float 1.000000 raw-make ! struct-set !\n"
                             " object-set !\n";

TEST_F(FxpsTest, WorkedExampleReadsAsTheColourObjectAndWritesBackTheSameText) {
    IValue* v = Parse(kWorkedExample);
    ASSERT_NE(v, nullptr);
    IObjectValue* o = v->GetObjectValueInterface();
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->GetConstructor()->GetName(), "ConstantColourAttribute");
    IStructValue* colour = o->GetParams()->GetMember("colour")->GetStructValueInterface();
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(FloatOf(colour->GetMember("green")), 0.5f);
    EXPECT_EQ(MakeParsable(ToString(v)), kWorkedExample);
    EXPECT_EQ(CountValues(v), 6);
    delete v;
}

// Texts with one raw or resource result: what the tokeniser and raw reader make of them.
TEST_F(FxpsTest, TokensAndRawTexts) {
    struct Case {
        const char* body;
        const char* type;
        std::string expect; // the value's text as the writer gives it
    } cases[] = {
        {"bool true raw-make !", "bool", "true"},
        {"bool True raw-make !", "bool", "false"},
        {"bool 1 raw-make !", "bool", "false"},
        {"bool yes raw-make !", "bool", "false"},
        {"int -12 raw-make !", "int", "-12"},
        {"int 3.9 raw-make !", "int", "3"},
        {"int abc raw-make !", "int", "0"},
        {"int 99999999999 raw-make !", "int", "2147483647"},
        {"int -99999999999 raw-make !", "int", "-2147483648"},
        {"Seconds 2.5 raw-make !", "Seconds", "2.500000"},
        {"TextureResource \"a b\"resource-make !", "TextureResource", "a b"}, // no separator after a quote
        {"TextureResource a\"b resource-make !", "TextureResource", "a\"b"},
        {"TextureResource \"\" resource-make !", "TextureResource", ""},
        {"TextureResource \"a b\" resource-make !", "TextureResource", "a b"},
        {"TextureResource x resource-make ! int 5 raw-make !", "int", "5"}, // two results: the second
        {"int 7 raw-make ! nosuch-command !", "int", "7"},
        {"int 7 raw-make \"!\"", "int", "7"}, // a quoted "!" still runs the command
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::string reason;
        IValue* v = Parse((std::string("FXPS\n0\n") + c.body).c_str(), &reason);
        ASSERT_NE(v, nullptr) << reason;
        EXPECT_EQ(std::string(*ValueTypeName(v)), c.type);
        if (IResourceValue* r = v->GetResourceValueInterface())
            EXPECT_EQ(r->GetResource().GetName(), c.expect);
        else
            EXPECT_EQ(RawText(v->GetRawValueInterface()), c.expect);
        delete v;
    }
}

TEST_F(FxpsTest, HeaderLinesAreNeverChecked) {
    IValue* v = Parse("PSXF whatever\n9\nint 4 raw-make !");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(IntOf(v), 4);
    delete v;
}

// Broken texts: null, a reason, and (under the sanitizers) nothing leaked.
TEST_F(FxpsTest, BrokenTextsGiveNullWithAReason) {
    struct Case {
        const char* text;
        const char* reason;
    } cases[] = {
        {"FXPS\n0\nTextureResource \"open", "not closed"},
        {"FXPS\n0", "header"},
        {"FXPS", "header"},
        {"FXPS\n0\n!", "no command word"},
        {"FXPS\n0\nint raw-make !", "too few words"},
        {"FXPS\n0\nint 1 raw-make ! struct-set !", "too few words"},
        {"FXPS\n0\nArray<Effects::IParticleAttribute*> array-make ! x int 1 raw-make ! struct-set !", "no struct"},
        {"FXPS\n0\nRgb struct-make ! int 1 raw-make ! array-add !", "no array"},
        {"FXPS\n0\nRgb struct-make ! alpha float 1 raw-make ! struct-set !", "no member"},
        {"FXPS\n0\nNoSuchAttribute object-make !", "no constructor"},
        {"FXPS\n0\nRgb 1 raw-make !", "no raw type"},
        {"FXPS\n0\nEffects::ChannelID NOT_A_CHANNEL enum-make !", "no member"},
        {"FXPS\n0\nRgb struct-make ! red float 1e39 raw-make ! struct-set !", "finite"},
        {"FXPS\n0\nfloat nan raw-make !", "finite"},
        {"FXPS\n0\nfloat inf raw-make !", "finite"},
        {"FXPS\n0\nConstantColourAttribute object-make ! lifetime Seconds 1 raw-make ! object-set !",
         "no parameter"},
        {"FXPS\n0\n", "no value"},
        {"FXPS\n0\nonly words here", "no value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string reason;
        EXPECT_EQ(Parse(c.text, &reason), nullptr);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

// A chain `levels` deep: `levels` values made, then each folded into the
// one under it, one command a line ("Vec3f struct-make !", then
// "x struct-set !"; or arrays added to arrays).
std::string Chain(bool structs, int levels) {
    std::string text = "FXPS\n0\n";
    for (int i = 0; i < levels; ++i)
        text += structs ? "Vec3f struct-make !\n" : "Array<Effects::IParticleAttribute*> array-make !\n";
    for (int i = 1; i < levels; ++i) text += structs ? "x struct-set !\n" : "array-add !\n";
    return text;
}

// The reader builds trees at most kMaxValueDepth deep: a deeper nesting is
// refused with the line of the command that went too deep (the header
// lines are 1 and 2); a tree at the bound is counted, written, read back
// and destroyed like any other.
TEST_F(FxpsTest, NestingDeeperThanTheBoundIsRefusedWithItsLine) {
    const int bound = kMaxValueDepth;
    const struct {
        bool structs;
        int levels;
        int refusedLine; // 0: read
    } cases[] = {
        {false, bound, 0},
        {true, bound, 0},
        {false, bound + 1, 2 * (bound + 1) + 1},
        // A file that killed the game: 50,000 levels; the 64th fold goes
        // one too deep.
        {true, 50000, 50000 + 2 + bound},
        {true, 5000, 5000 + 2 + bound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.levels) + (c.structs ? " structs" : " arrays"));
        std::string reason;
        std::unique_ptr<IValue> v(Parse(Chain(c.structs, c.levels).c_str(), &reason));
        if (c.refusedLine) {
            EXPECT_EQ(nullptr, v);
            EXPECT_EQ("line " + std::to_string(c.refusedLine) + ": values nest deeper than " +
                          std::to_string(bound) + " levels",
                      reason);
            continue;
        }
        ASSERT_NE(nullptr, v) << reason;
        EXPECT_EQ(c.levels, CountValues(v.get()));
        if (!c.structs) {
            // Arrays write every element: the text reads back the same.
            const std::string text = MakeParsable(ToString(v.get()));
            std::unique_ptr<IValue> again(Parse(text.c_str(), &reason));
            ASSERT_NE(nullptr, again) << reason;
            EXPECT_EQ(text, MakeParsable(ToString(again.get())));
        }
    }
}

// Our writer and the game's writer give the same bytes, and the reader
// gives back the tree (every kind, nested).
TEST_F(FxpsTest, WrittenTreesReadBackEqual) {
    const FxNode nodes[] = {
        FxObject("ConstantColourAttribute", {{"colour", FxRgba(1.0f, 0.25f, 0.125f, 0.75f)}}),
        FxArray("Array<Effects::IParticleAttribute*>",
                {FxObject("ConstantLifetimeAttribute", {{"lifetime", FxFloat(2.5f, "Seconds")}}),
                 FxObject("ConstantTextureAttribute",
                          {{"texture", FxResource("TextureResource", "particles\\smoke.tga")}})}),
        FxEnum("Effects::ChannelID", "Effects::CAMERA_X"),
        FxBool(true),
        FxInt(-3),
        FxFloat(0.1234567f, "Metres"),
    };
    for (const FxNode& node : nodes) {
        const std::string text = WriteFxps(node);
        SCOPED_TRACE(text);
        std::string reason;
        IValue* v = Parse(text.c_str(), &reason);
        ASSERT_NE(v, nullptr) << reason;
        EXPECT_EQ(MakeParsable(ToString(v)), text);
        delete v;
    }
}

} // namespace
