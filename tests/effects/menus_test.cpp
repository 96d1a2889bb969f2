// The particle editor's menus: value nodes step, format and answer their
// value interfaces; trees built from the registry's types label every
// member, start each object slot on its first constructor and chain object
// arrays; the line renderer places and fades text; the leaf numbering
// matches the drawn lines; and the whole particle-system tree writes out,
// parses back and builds the same system.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effects/EffectsFxps.h"
#include "effects/EffectsMenus.h"
#include "effects/ParticleMenu.h"
#include "tests/effects/RegistryTestKit.h"

namespace {

using namespace EffectsUtil;

// Text output that records each draw; every character is 10 pixels wide.
struct DrawnText {
    std::string text;
    float x, y;
    std::uint32_t colour;
};
class RecordingText : public ITextRenderer {
public:
    explicit RecordingText(std::vector<DrawnText>* out) : out(out) {}
    void Render(char const* text, float x, float y, Vorn::Colour colour) override {
        out->push_back({text, x, y, colour.value});
    }
    float GetFontHeight() override { return 16.0f; }
    float GetTextWidth(char const* text) override { return 10.0f * float(std::strlen(text)); }
    std::vector<DrawnText>* out;
};

// The lines a tree draws, each as its chunks joined by a blank.
std::vector<std::string> LinesOf(IMenu* root) {
    std::vector<DrawnText> drawn;
    // The vector is declared first so that it is destroyed after the renderer. A highlighted line
    // of -1 matches no line; the text is read from the renderer's lines and does not depend on it.
    Renderer r(0.0f, 0.0f, new RecordingText(&drawn), -1);
    r.Begin();
    ParticleMenu::RenderVisitor v(&r);
    root->Traverse(&v);
    std::vector<std::string> lines;
    // The lines must be read before End, which empties them.
    for (const Renderer::Line& line : r.lines) {
        std::string s;
        for (const Renderer::Chunk& c : line.chunks) s += (s.empty() ? "" : " ") + c.text;
        lines.push_back(s);
    }
    r.End();
    return lines;
}

// Each line gets a newline, the last one too. A tree that draws nothing still has one empty line
// and so gives "\n", not an empty string.
std::string TextOf(IMenu* menu) {
    std::vector<std::string> lines = LinesOf(menu);
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

struct Menus : regkit::RegistryTest {
    void SetUp() override {
        Register_SimpleParticleSystem();
        RegisterParticleConstructors();
        Register_Int();
        Register_Bool();
    }
};

TEST_F(Menus, ValueNodesStepAndFormat) {
    EnumType abc("ABC");
    abc.AddMember("A", "Alpha", 10);
    abc.AddMember("B", "Beta", 20);
    abc.AddMember("C", "Gamma", 30);
    // Steps wrap at both ends. From index 0, one back gives index 2, which is Gamma with the value
    // 30; three forward from there is a full round of the three members and ends on 2 again.
    EnumMenu e(&abc, 0);
    e.IntAdjust(-1);
    EXPECT_EQ("Gamma\n", TextOf(&e));
    EXPECT_EQ(30, e.GetValue());
    e.IntAdjust(3);
    EXPECT_EQ(2, e.index);
    e.index = -1; // made from a value no member has: shows and yields the first
    EXPECT_EQ("Alpha\n", TextOf(&e));
    EXPECT_EQ(10, e.GetValue());
    EnumType none("None");
    EnumMenu empty(&none, 0);
    empty.IntAdjust(5); // no members: nothing to step to, nothing drawn
    EXPECT_EQ("\n", TextOf(&empty));

    BoolValueMenu b(nullptr, false);
    b.IntAdjust(1);
    EXPECT_EQ(1, b.value);
    b.IntAdjust(-1);
    EXPECT_EQ(0, b.value);
    // A step of zero must leave the value as it is.
    b.IntAdjust(0);
    EXPECT_EQ(0, b.value);

    // Three decimals, then the unit after a blank. A null unit leaves out the blank as well.
    FloatValueMenu metres(nullptr, 2.5f, "metres"), plain(nullptr, 2.5f, nullptr), negative(nullptr, -0.25f, "metres");
    EXPECT_EQ("2.500 metres\n", TextOf(&metres));
    EXPECT_EQ("2.500\n", TextOf(&plain));
    EXPECT_EQ("-0.250 metres\n", TextOf(&negative));

    std::vector<Resource> textures{Resource("a.tga"), Resource("b.tga")};
    ResourceMenu r(nullptr, textures);
    // With two choices, one step back from the first wraps to the last, and one forward wraps to
    // the first again.
    r.IntAdjust(-1);
    EXPECT_EQ("b.tga", r.GetResource().GetName());
    r.IntAdjust(1);
    EXPECT_EQ("a.tga", r.GetResource().GetName());
    r.SetResource(Resource("missing.tga")); // not a choice: the current one stays
    EXPECT_EQ("a.tga", r.GetResource().GetName());
    ResourceMenu nothing(nullptr, {});
    nothing.IntAdjust(1);
    EXPECT_EQ("None available :[\n", TextOf(&nothing));
}

TEST_F(Menus, StructTreeLabelsMembersAndReadsDefaults) {
    // Three floats fill bytes 0 to 11 and the member of unknown type sits at 12, which makes the
    // 16. The defaults copied below cover the first 12 bytes.
    auto* xyz = new StructType("XYZ", 16);
    xyz->AddMember("float", "x", 0);
    xyz->AddMember("float", "y", 4);
    xyz->AddMember("float", "z", 8);
    xyz->AddMember("NoSuchType", "w", 12); // a member without a menu: labelled, no crash
    const float defaults[3] = {1.0f, 2.0f, 3.0f};
    std::memcpy(xyz->defaultBlock.data(), defaults, sizeof defaults);
    env.RegisterType(xyz);
    std::unique_ptr<IMenu> m(IMenu::Create(TypeName("XYZ"), xyz->GetDefault()));
    ASSERT_NE(nullptr, m);
    // The text starts with an empty line because the members are drawn below the line the struct
    // begins on. The member w has its label and nothing after it.
    EXPECT_EQ("\nx 1.000\ny 2.000\nz 3.000\nw\n", TextOf(m.get()));
    IStructValue* s = m->GetValueInterface()->GetStructValueInterface();
    float y = 0.0f;
    // Copies the member's current value out through the raw interface, so y shows that the default
    // at offset 4 reached the right node.
    s->GetMember("y")->GetRawValueInterface()->Write(&y);
    EXPECT_EQ(2.0f, y);
    EXPECT_EQ(nullptr, s->GetMember("nope"));
    EXPECT_EQ(nullptr, IMenu::Create(TypeName("Unknown"), nullptr));

    const float half = 0.5f;
    // The unit comes with the type: the menu is made from the type name and a value alone, and
    // still shows "seconds".
    std::unique_ptr<IMenu> seconds(IMenu::Create(TypeName("Seconds"), &half));
    EXPECT_EQ("0.500 seconds\n", TextOf(seconds.get()));
}

TEST_F(Menus, ObjectSlotStartsOnItsFirstConstructorAndSteppingResetsItsParameters) {
    std::unique_ptr<IMenu> m(IMenu::Create(TypeName("Effects::IParticleEmitter*"), nullptr));
    ASSERT_NE(nullptr, m);
    const std::vector<std::string> lines = LinesOf(m.get());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ("Axial Point Emitter", lines[0]);
    EXPECT_EQ("emissionFrequency 10.000 per second", lines[1]);
    // Edit the frequency, step away and back: the parameters are fresh.
    auto* chooser = static_cast<ObjectChooserMenu*>(m.get());
    // Digs down to the object now in the slot to change one parameter behind the interface's back.
    // The pointer belongs to the current choice and is not used after the constructor is stepped.
    auto* object = static_cast<ObjectMenu*>(chooser->settable->menu);
    static_cast<FloatValueMenu*>(static_cast<StructMenu*>(object->params)->members["emissionFrequency"])->value = 99.0f;
    auto* constructors = static_cast<ConstructorChooserMenu*>(static_cast<CompoundMenu*>(chooser->inner)->first);
    constructors->IntAdjust(1);
    EXPECT_NE("Axial Point Emitter", LinesOf(m.get())[0]);
    constructors->IntAdjust(-1);
    // Compares all lines with those drawn at the start. Had the edited object been kept, the
    // frequency would read 99.000 in place of 10.000.
    EXPECT_EQ(lines, LinesOf(m.get()));
    EXPECT_STREQ("AxialPointEmitter", m->GetValueInterface()->GetObjectValueInterface()->GetConstructor()->GetName());
}

TEST_F(Menus, ObjectArrayChainsChosenTogglesInDescendingPrettyNameOrder) {
    std::unique_ptr<IMenu> m(IMenu::Create(TypeName("Array<Effects::IParticleAttribute*>"), nullptr));
    ASSERT_NE(nullptr, m);
    // Fetched once and asked again after each press, so it must report the present state of the
    // toggles and not a copy from this moment.
    IArrayValue* array = m->GetValueInterface()->GetArrayValueInterface();
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(0, array->GetNumElements());
    std::vector<std::string> lines = LinesOf(m.get());
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ("Chosen", lines[1]);
    EXPECT_EQ("< Empty >", lines[2]);
    EXPECT_EQ("Available", lines[3]);
    // The toggles, found by the leaf numbering.
    std::map<int, IMenu*> table;
    // The map is sorted by line number, so walking it gives the toggles from top to bottom. With
    // nothing chosen yet, the first entry must already be a toggle.
    ParticleMenu::LeafVisitor leaves(&table);
    m->Traverse(&leaves);
    std::vector<TogglableMenu*> toggles;
    for (auto& [line, node] : table) toggles.push_back(dynamic_cast<TogglableMenu*>(node));
    ASSERT_GE(toggles.size(), 2u);
    ASSERT_NE(nullptr, toggles[0]);
    EXPECT_GT(std::string(toggles[0]->name), std::string(toggles[1]->name)) << "descending pretty names";
    TogglableMenu* lesser = toggles[1];
    TogglableMenu* greater = toggles[0];
    // Pressed in the opposite order to the one expected from the array: the lesser name goes
    // first, yet the greater one must be element 0. The array's order thus comes from the names,
    // not from the presses.
    lesser->Press();
    greater->Press();
    ASSERT_EQ(2, array->GetNumElements());
    EXPECT_STREQ(greater->name, array->GetElement(0)->GetObjectValueInterface()->GetConstructor()->GetPrettyName());
    EXPECT_STREQ(lesser->name, array->GetElement(1)->GetObjectValueInterface()->GetConstructor()->GetPrettyName());
    // The chosen list draws them in creation order (the same in every run).
    lines = LinesOf(m.get());
    EXPECT_EQ(lesser->name, lines[2]);
    // A second press takes the element out again, and with both out the list goes back to "< Empty
    // >".
    lesser->Press();
    ASSERT_EQ(1, array->GetNumElements());
    greater->Press();
    EXPECT_EQ(0, array->GetNumElements());
    EXPECT_EQ("< Empty >", LinesOf(m.get())[2]);
}

TEST(MenuRenderer, PlacesChunksIndentsAndFadesAllButTheHighlightedLine) {
    std::vector<DrawnText> drawn;
    {
        Renderer r(100.0f, 50.0f, new RecordingText(&drawn), 1);
        r.Begin();
        r.Write("a", IRenderer::STYLE_LABEL);
        r.Write("b", IRenderer::STYLE_VALUE);
        r.IndentUp();
        r.Newline();
        r.Write("c", IRenderer::STYLE_CHOSEN);
        r.IndentDown();
        r.Newline();
        r.Write("d", IRenderer::STYLE_INACTIVE);
        r.End();
        EXPECT_TRUE(r.lines.empty());
    }
    ASSERT_EQ(4u, drawn.size());
    EXPECT_EQ(100.0f, drawn[0].x);
    EXPECT_EQ(50.0f, drawn[0].y);
    // The start, the 10 pixels of "a" and a gap of 8 between chunks: 118.
    EXPECT_EQ(100.0f + 10.0f + 8.0f, drawn[1].x);
    // The top byte is the opacity, 0x66 on lines that are not highlighted; the lower three bytes
    // are the style's own colour.
    EXPECT_EQ(0x6666AACCu, drawn[0].colour);
    EXPECT_EQ(0x66CCCCCCu, drawn[1].colour);
    EXPECT_EQ(130.0f, drawn[2].x);          // one level in
    EXPECT_EQ(50.0f + 16.0f + 2.0f, drawn[2].y); // 2 pixels where the indent changes
    EXPECT_EQ(0xFFAAFFAAu, drawn[2].colour); // the highlighted line is opaque
    EXPECT_EQ(100.0f, drawn[3].x);
    // Two line heights and two indent changes, one up and one down, at 2 pixels each: 50 + 32 + 4
    // = 86.
    EXPECT_EQ(50.0f + 32.0f + 4.0f, drawn[3].y);
    EXPECT_EQ(0x66666666u, drawn[3].colour);
}

TEST_F(Menus, LeafNumbersAreTheLinesTheNodesAreDrawnOn) {
    // A toggle under a block gets the number of the line it opens; a label
    // with a value gets one entry, a label alone none.
    SetMenu* list = new SetMenu(IMenu::CreateEmpty());
    auto* toggle = new TogglableMenu("T", IMenu::CreateLabel("content"), list);
    std::unique_ptr<IMenu> root(IMenu::CreateCompound(
        IMenu::CreateLabel("value", new IntValueMenu(nullptr, 3)),
        IMenu::CreateCompound(IMenu::CreateLabel("alone", IMenu::CreateEmpty()),
                              IMenu::CreateBlock(IMenu::CreateCompound(list, toggle)))));
    std::map<int, IMenu*> table;
    ParticleMenu::LeafVisitor leaves(&table);
    root->Traverse(&leaves);
    const std::vector<std::string> lines = LinesOf(root.get());
    // The two entries are the integer next to its label and the toggle. The label over the empty
    // menu must not add a third.
    ASSERT_EQ(2u, table.size());
    for (auto& [line, node] : table) {
        ASSERT_LT(std::size_t(line), lines.size());
        if (node == toggle)
            EXPECT_EQ("T", lines[std::size_t(line)]);
        else
            EXPECT_EQ("value 3", lines[std::size_t(line)]);
    }
}

TEST_F(Menus, WholeTreeWritesOutParsesBackAndBuildsTheSameSystem) {
    // The second run builds a new tree in the same environment, so it also shows that the first
    // left nothing behind that changes the outcome.
    for (int run = 0; run < 2; ++run) {
        std::unique_ptr<IMenu> root(IMenu::Create(TypeName("Effects::IParticleSystem*"), nullptr));
        ASSERT_NE(nullptr, root);
        // Turn on every available extra attribute and step the renderer.
        std::map<int, IMenu*> table;
        ParticleMenu::LeafVisitor leaves(&table);
        root->Traverse(&leaves);
        int toggled = 0;
        // Presses the first three toggles found. The table was filled before any press and is not
        // refilled, so its line numbers may be out of date by the end, but the nodes are what is
        // used.
        for (auto& [line, node] : table)
            if (auto* t = dynamic_cast<TogglableMenu*>(node); t && toggled < 3) {
                t->Press();
                ++toggled;
            }
        EXPECT_EQ(3, toggled);
        ASSERT_NE(nullptr, root->GetValueInterface());
        const std::string text = ToString(root->GetValueInterface());
        std::string reason;
        // The written text has to go through MakeParsable before it can be parsed, while the
        // comparison below is between the two plain texts.
        std::unique_ptr<IValue> parsed(Parse(MakeParsable(text).c_str(), &reason));
        ASSERT_NE(nullptr, parsed) << reason;
        EXPECT_EQ(text, ToString(parsed.get()));
        Effects::IParticleSystem* fromMenus = nullptr;
        Effects::IParticleSystem* fromText = nullptr;
        MathLib::Matrix at = MathLib::Matrix::_identity;
        Register_Matrix();
        // Bound around both builds so that the two systems get the same placement, and unbound
        // before the matrix goes out of scope.
        env.BindValue("Transform", ReverseInstantiate(env.GetType("Matrix"), &at));
        Instantiate(root->GetValueInterface(), &fromMenus);
        Instantiate(parsed.get(), &fromText);
        env.UnbindValue("Transform");
        EXPECT_NE(nullptr, fromMenus);
        EXPECT_NE(nullptr, fromText);
        // Asks that both systems give the same answer, not that the answer is yes. A null system
        // counts as false, so a failed build does not crash here.
        EXPECT_EQ(fromMenus != nullptr && fromMenus->Initialise(), fromText != nullptr && fromText->Initialise());
        delete fromMenus;
        delete fromText;
    }
}

} // namespace
