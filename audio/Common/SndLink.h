// A list link that knows the object holding it, for the engine's intrusive
// lists of classes with virtual operations.
#pragma once

#include "audio/Common/SndCommon.h"

namespace KAV {

template <class T> struct _OWNED_LINK {
    _LIST_ENTRY entry{nullptr, nullptr};
    T* owner = nullptr;
    void Init(T* o) {
        InitializeListHead(&entry);
        owner = o;
    }
    bool Linked() const { return entry.Flink && entry.Flink != &entry; }
};

template <class T> T* OwnerOf(_LIST_ENTRY* link) { return reinterpret_cast<_OWNED_LINK<T>*>(link)->owner; }

// Calls fn(T*) on every member of the list; the next member is taken before
// each call, so a member may leave the list in its own call.
template <class T, class Fn> void ForEachLinked(_LIST_ENTRY* head, Fn fn) {
    for (_LIST_ENTRY* e = head->Flink; e != head;) {
        _LIST_ENTRY* next = e->Flink;
        fn(OwnerOf<T>(e));
        e = next;
    }
}

} // namespace KAV
