// In-place heap sort of a node buffer's records, held at 1-based indices
// 1 to n, ascending by a key (the record's leaf or mesh address). Equal keys
// keep no particular order.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

namespace Collision {

template <class T, class Key> void NodeHeapSort(T* rec, unsigned n, Key key) {
    auto sift = [&](unsigned i, unsigned size) {
        while (i <= size / 2) {
            unsigned child = 2 * i;
            if (child < size && key(rec[child]) < key(rec[child + 1])) ++child;
            if (key(rec[child]) < key(rec[i])) return;
            std::swap(rec[i], rec[child]);
            i = child;
        }
    };
    for (unsigned i = n / 2; i >= 1; --i) sift(i, n);
    while (n >= 2) {
        std::swap(rec[1], rec[n]);
        --n;
        sift(1, n);
    }
}

// The buffers' own form: records whose first field is the leaf or mesh
// pointer, compared as an unsigned address.
template <class T> void NodeHeapSort(T* rec, unsigned n) {
    static_assert(sizeof(T) >= sizeof(std::uintptr_t), "a record starts with a pointer");
    NodeHeapSort(rec, n, [](const T& r) {
        std::uintptr_t key;
        std::memcpy(&key, &r, sizeof key);
        return key;
    });
}

} // namespace Collision
