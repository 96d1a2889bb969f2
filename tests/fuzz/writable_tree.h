// Whether the effects' text writer gives a whole value tree in a form its
// reader takes back: every struct and parameter member set, each
// enumeration on a member, each array typed, no resource named with a
// double quote or "!". What a raw value must be is the caller's rule.
#pragma once

#include <string>

#include "effects/EffectsUtil.h"

namespace fuzzfx {

using RawWritable = bool (*)(EffectsUtil::IRawValue*);

inline bool MembersWritable(EffectsUtil::IStructValue* s, RawWritable raw);

inline bool Writable(EffectsUtil::IValue* v, RawWritable raw) {
    using namespace EffectsUtil;
    if (!v) return false;
    if (IRawValue* r = v->GetRawValueInterface()) return raw(r);
    if (IEnumValue* e = v->GetEnumValueInterface())
        return e->GetType() && e->GetType()->GetMemberIndexByValue(e->GetValue()) >= 0;
    if (IArrayValue* a = v->GetArrayValueInterface()) {
        for (int i = 0; i < a->GetNumElements(); ++i)
            if (!Writable(a->GetElement(i), raw)) return false;
        return a->GetType() != nullptr;
    }
    if (IStructValue* s = v->GetStructValueInterface()) return MembersWritable(s, raw);
    if (IObjectValue* o = v->GetObjectValueInterface())
        return o->GetConstructor() && MembersWritable(o->GetParams(), raw);
    if (IResourceValue* r = v->GetResourceValueInterface()) {
        const std::string name = r->GetResource().GetName();
        return r->GetType() && name != "!" && name.find('"') == std::string::npos;
    }
    return false;
}

inline bool MembersWritable(EffectsUtil::IStructValue* s, RawWritable raw) {
    EffectsUtil::IStructType* t = s ? s->GetType() : nullptr;
    if (!t) return false;
    for (int i = 0; i < t->GetNumMembers(); ++i) {
        const char* n = t->GetMember(i).name;
        if (n && !Writable(s->GetMember(n), raw)) return false;
    }
    return true;
}

} // namespace fuzzfx
