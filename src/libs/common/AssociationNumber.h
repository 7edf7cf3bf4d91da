#pragma once
// The number the router gives each association request it receives, counting up from 1 (a spool
// folder taken up again draws one from the same counter, so no number is given twice). It names
// the association in the log lines ("SCP-<n>", "SCU-<n>", "PSEUDO-<n>", "FORWARD-<n>"), names
// its forward process and spool folder, and is what the attribute and forward rules are told;
// 0 stands for work done outside an association (the configuration program's rule test, a
// forward SCU).

#include <cstdint>

using AssociationNumber = std::uint32_t;
