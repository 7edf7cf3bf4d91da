#pragma once
// The router's state as the status block carries it: written by the router's start-up and
// shut-down, shown by the status monitor.

#include <cstdint>

enum RouterState : std::int32_t {
    kStateNone = 0,     // no router has written the block yet (or it was cleared)
    kStateStarting = 1, // start-up runs
    kStateRunning = 2,  // the router accepts associations
    kStateStopping = 3, // shut-down runs
    kStateStopped = 4,  // shut-down done
};
