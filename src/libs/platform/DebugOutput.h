#pragma once
// The debugger output channel: short diagnostic texts that are not part of the router's log
// (misuse of the XML access layer, character-set diagnostics).

#include <functional>
#include <string_view>

namespace Platform {

using DebugOutputSink = std::function<void(std::string_view)>;

// Writes one text to the channel. By default the text goes to stderr as one line (under a
// service manager that is the journal). Thread-safe; texts from several threads never interleave.
void DebugOutput(std::string_view text);

// Replaces the receiver of DebugOutput and returns the previous one; an empty function restores
// the stderr default. The sink is called under the channel's lock, so it must not call
// DebugOutput itself. Meant for tests that check the texts.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

} // namespace Platform
