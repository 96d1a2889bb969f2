// Writes particle effects in their stored text form from a small tree of
// nodes: the header lines "FXPS" and "0", then the body, every value in the
// exact form the game's own writer gives it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tools {

struct FxNode {
    enum Kind { Raw, Enum, Array, Struct, Object, Resource } kind = Raw;
    std::string type; // the type's name; for an object, its constructor's
    std::string text; // a raw value's text, an enumerator, a resource name
    std::vector<FxNode> elements;
    // Struct members or object parameters, in the type's member order.
    std::vector<std::pair<std::string, FxNode>> members;

    // Made and destroyed where the node is a complete type (the source
    // file), since a member list of pairs holding nodes needs it whole.
    FxNode();
    ~FxNode();
    FxNode(FxNode const&);
    FxNode(FxNode&&) noexcept;
    FxNode& operator=(FxNode const&);
    FxNode& operator=(FxNode&&) noexcept;
};

FxNode FxInt(int value);
// A float of the named unit type ("float", "Metres", "Seconds", ...).
FxNode FxFloat(float value, const char* type = "float");
FxNode FxBool(bool value);
FxNode FxEnum(std::string type, std::string member);
FxNode FxArray(std::string type, std::vector<FxNode> elements);
FxNode FxStruct(std::string type, std::vector<std::pair<std::string, FxNode>> members);
FxNode FxObject(std::string constructor, std::vector<std::pair<std::string, FxNode>> params);
FxNode FxResource(std::string type, std::string name);
FxNode FxVec3(float x, float y, float z);
FxNode FxRgb(float r, float g, float b);
FxNode FxRgba(float r, float g, float b, float a);

// The body text of the tree.
std::string WriteFxpsBody(FxNode const& node);
// The stored file: the two header lines and the body.
std::string WriteFxps(FxNode const& node);

} // namespace tools
