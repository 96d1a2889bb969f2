/*
 * Builds effect nodes and turns them into postfix text, where operands come first and an operator
 * word ending in "!" follows. The helper functions fill a node's kind, type and contents, and
 * nodes hold their children by value, so a tree owns everything below it. Writing walks the tree
 * depth first, which puts a child's whole text before the word that attaches it to its parent.
 */
#include "tools/lib/FxpsWriter.h"

#include <cstdio>

namespace tools {

FxNode::FxNode() = default;
FxNode::~FxNode() = default;
FxNode::FxNode(FxNode const&) = default;
FxNode::FxNode(FxNode&&) noexcept = default;
FxNode& FxNode::operator=(FxNode const&) = default;
FxNode& FxNode::operator=(FxNode&&) noexcept = default;

FxNode FxInt(int value) {
    FxNode n;
    n.type = "int";
    n.text = std::to_string(value);
    return n;
}

// "%f" gives six decimals, so 0.5f becomes "0.500000" and 0.0000001f becomes "0.000000". The
// largest float has 39 digits before the point, which fits the buffer with room to spare.
FxNode FxFloat(float value, const char* type) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%f", double(value));
    FxNode n;
    n.type = type;
    n.text = buffer;
    return n;
}

FxNode FxBool(bool value) {
    FxNode n;
    n.type = "bool";
    n.text = value ? "true" : "false";
    return n;
}

FxNode FxEnum(std::string type, std::string member) {
    FxNode n;
    n.kind = FxNode::Enum;
    n.type = std::move(type);
    n.text = std::move(member);
    return n;
}

FxNode FxArray(std::string type, std::vector<FxNode> elements) {
    FxNode n;
    n.kind = FxNode::Array;
    n.type = std::move(type);
    n.elements = std::move(elements);
    return n;
}

FxNode FxStruct(std::string type, std::vector<std::pair<std::string, FxNode>> members) {
    FxNode n;
    n.kind = FxNode::Struct;
    n.type = std::move(type);
    n.members = std::move(members);
    return n;
}

// Objects share the struct layout and differ only in kind, which selects the object words when
// written.
FxNode FxObject(std::string constructor, std::vector<std::pair<std::string, FxNode>> params) {
    FxNode n = FxStruct(std::move(constructor), std::move(params));
    n.kind = FxNode::Object;
    return n;
}

FxNode FxResource(std::string type, std::string name) {
    FxNode n;
    n.kind = FxNode::Resource;
    n.type = std::move(type);
    n.text = std::move(name);
    return n;
}

FxNode FxVec3(float x, float y, float z) {
    return FxStruct("Vec3f", {{"x", FxFloat(x)}, {"y", FxFloat(y)}, {"z", FxFloat(z)}});
}
FxNode FxRgb(float r, float g, float b) {
    return FxStruct("Rgb", {{"red", FxFloat(r)}, {"green", FxFloat(g)}, {"blue", FxFloat(b)}});
}
FxNode FxRgba(float r, float g, float b, float a) {
    return FxStruct("Rgba", {{"red", FxFloat(r)}, {"green", FxFloat(g)}, {"blue", FxFloat(b)}, {"alpha", FxFloat(a)}});
}

// Raw and enum text ends without a newline, the other kinds with one. An array of type T holding
// FxInt(1) gives "T array-make !", a newline, then "int 1 raw-make ! array-add !" and a newline.
std::string WriteFxpsBody(FxNode const& node) {
    switch (node.kind) {
    case FxNode::Raw: return node.type + " " + node.text + " raw-make !";
    case FxNode::Enum: return node.type + " " + node.text + " enum-make !";
    case FxNode::Array: {
        std::string out = node.type + " array-make !\n";
        for (FxNode const& e : node.elements) out += WriteFxpsBody(e) + " array-add !\n";
        return out;
    }
    case FxNode::Struct:
    case FxNode::Object: {
        const char* make = node.kind == FxNode::Struct ? " struct-make !\n" : " object-make !\n";
        const char* set = node.kind == FxNode::Struct ? " struct-set !\n" : " object-set !\n";
        std::string out = node.type + make;
        // Members keep their vector order: x = 1 in a struct gives "x float 1.000000 raw-make !
        // struct-set !".
        for (auto const& [name, value] : node.members) out += name + " " + WriteFxpsBody(value) + set;
        return out;
    }
    case FxNode::Resource: return node.type + " \"" + node.text + "\" resource-make !\n";
    }
    return "";
}

std::string WriteFxps(FxNode const& node) {
    return "FXPS\n0\n" + WriteFxpsBody(node);
}

} // namespace tools
