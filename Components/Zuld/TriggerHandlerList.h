// Animation triggers and the lists of handler functions they are offered to.
#pragma once

#include <string>
#include <vector>

namespace ZULD {

class Skeleton;

// A timed trigger: its name, its type string and its named text parameters.
struct AnimationTrigger {
    struct Parameter {
        std::string name;
        std::string value;
    };
    std::string name;
    std::string type;
    std::vector<Parameter> parameters;
    // The first parameter's value ("" when there is none).
    const char* FirstValue() const { return parameters.empty() ? "" : parameters.front().value.c_str(); }
};

typedef bool (*TriggerHandler)(const AnimationTrigger*, Skeleton*);

// Up to 16 handlers, asked in the order they were added until one takes
// the trigger.
class TriggerHandlerList {
public:
    static constexpr int kMaxHandlers = 16;
    bool AddHandler(TriggerHandler handler);
    bool RemoveHandler(TriggerHandler handler);
    bool HandleTrigger(const AnimationTrigger* trigger, Skeleton* skeleton) const;
    int GetCount() const { return count; }

private:
    int count = 0;
    TriggerHandler handlers[kMaxHandlers] = {};
};

extern TriggerHandlerList globalTriggerHandlerList;

} // namespace ZULD
