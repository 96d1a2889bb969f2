/*
 * Keeps a packed, duplicate-free array of callbacks and offers a trigger to them in the order they
 * were added, stopping at the first that returns true.
 */
#include "Components/Zuld/TriggerHandlerList.h"

namespace ZULD {

TriggerHandlerList globalTriggerHandlerList;

bool TriggerHandlerList::AddHandler(TriggerHandler handler) {
    if (count >= kMaxHandlers) return false;
    for (int i = 0; i < count; ++i)
        if (handlers[i] == handler) return false;
    handlers[count++] = handler;
    return true;
}

bool TriggerHandlerList::RemoveHandler(TriggerHandler handler) {
    for (int i = 0; i < count; ++i) {
        if (handlers[i] != handler) continue;
        // Closing the gap keeps that order: removing A from A, B, C leaves B, C, null.
        for (int j = i + 1; j < count; ++j) handlers[j - 1] = handlers[j];
        handlers[--count] = nullptr;
        return true;
    }
    return false;
}

bool TriggerHandlerList::HandleTrigger(AnimationTrigger const* trigger, Skeleton* skeleton) {
    for (int i = 0; i < count; ++i)
        if (handlers[i] && handlers[i](trigger, skeleton)) return true;
    return false;
}

} // namespace ZULD
