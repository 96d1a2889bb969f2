// Shared pieces of the memory-manager tests: a page source over the C heap
// that counts what is outstanding, and capture of the game print and console.
#pragma once

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/DbgPrint.h"
#include "core/IAllocator.h"
#include "platform/host/Console.h"

namespace memtest {

class CountingPageSource : public TavrenMemMgt::AlignedMemAllocator {
public:
    // limit: how many allocations may be outstanding at once.
    explicit CountingPageSource(std::size_t limit = 1u << 20) : limit(limit) {}
    ~CountingPageSource() override {
        for (void* p : outstanding) std::free(p);
    }
    void* Alloc(unsigned int bytes, unsigned int alignment) override {
        if (outstanding.size() >= limit) return nullptr;
        std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
        void* p = std::aligned_alloc(alignment, rounded);
        if (p) outstanding.insert(p);
        requests.push_back(bytes);
        return p;
    }
    void Free(void* p) override {
        if (outstanding.erase(p)) std::free(p);
    }
    std::set<void*> outstanding;
    std::vector<unsigned int> requests;
    std::size_t limit;
};

// Collects game prints and console output while alive.
class Capture {
public:
    Capture() {
        GamePrint::SetCaptureHook([this](const std::string& s) { game += s; });
        platform::SetConsoleHook([this](int, const std::string& s) { console += s; });
    }
    ~Capture() {
        GamePrint::SetCaptureHook(nullptr);
        platform::SetConsoleHook(nullptr);
    }
    std::string game;
    std::string console;
};

} // namespace memtest
