#pragma once
// Where the router's SCP comes from: VedAzoriv asks this factory for the one SCP it owns; and
// whether that SCP runs in the console.

#include "router/scp/DcmBaseSCP.h"

#include <functional>
#include <memory>
#include <string>

using RouterScpFactory = std::function<std::unique_ptr<DcmBaseSCP>(
    const std::string& productName, const std::string& productVersion, const std::string& fileVersion)>;

// The router's SCP for the product strings (shown in its start banner).
std::unique_ptr<DcmBaseSCP> CreateRouterScp(const std::string& productName, const std::string& productVersion,
                                            const std::string& fileVersion);

// Replaces the factory (tests); an empty function restores the router's own.
void SetRouterScpFactory(RouterScpFactory factory);

// Whether the router runs in the console (Router -console): its start-up then also prints on
// standard output how to call it. Process-wide; set before the router starts.
void SetRouterConsole(bool console);
bool RouterConsole();
