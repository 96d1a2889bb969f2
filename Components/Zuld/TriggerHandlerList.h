// Animation trigger handlers: plain functions offered each trigger an
// animation passes until one of them consumes it.
#pragma once

namespace ZULD {

struct AnimationTrigger;
class Skeleton;

// Returns true when it consumed the trigger. The skeleton is null for
// triggers that come from cutscene streams.
typedef bool (*TriggerHandler)(AnimationTrigger const*, Skeleton*);

class TriggerHandlerList {
public:
    static constexpr int kMaxHandlers = 16;

    // False when the list is full or already holds the handler.
    bool AddHandler(TriggerHandler handler);
    // False when the handler is not in the list; later ones move down.
    bool RemoveHandler(TriggerHandler handler);
    // Offers the trigger to the handlers in the order they were added; true
    // once one consumes it.
    bool HandleTrigger(AnimationTrigger const* trigger, Skeleton* skeleton);

    int GetNumHandlers() const { return count; }
    void Clear() { count = 0; }

    int count = 0;
    TriggerHandler handlers[kMaxHandlers] = {};
};

// The list every skeleton falls back on after its own.
extern TriggerHandlerList globalTriggerHandlerList;

} // namespace ZULD
