// The console-requirement checkers: the frame loop runs the world only while
// every checker in the list is satisfied.
#pragma once

#include <vector>

class ITrcChecker {
public:
    virtual ~ITrcChecker() {}
    virtual bool IsOk() = 0;
    virtual void Run() = 0;
    virtual void Render() = 0;
};

// The checker list, walked in order by the frame loop. The controller,
// multitap and disc-tray checkers join it with the checkers' own module;
// until then the list is empty and every requirement counts as met.
class AllChecker {
public:
    static std::vector<ITrcChecker*>& List();
};
