/*
 * Defines the process-wide configuration pointer, which stays null until the router sets it.
 */
#include "router/routing/RouterConfiguration.h"

DcmConfiguration* theConfiguration = nullptr;
