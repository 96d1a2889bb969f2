// The console-requirement checker list.
#include "core/TrcCheckers.h"

std::vector<ITrcChecker*>& AllChecker::List() {
    static std::vector<ITrcChecker*> list;
    return list;
}
