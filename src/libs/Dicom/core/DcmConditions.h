#pragma once
// The system's own conditions (module 0). Their module and code equal some of the toolkit's own
// (code 1 is EC_IllegalParameter's, code 2 EC_MemoryExhausted's), and OFCondition's == compares
// only module and code: test them with IsCondition, which compares the text as well.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/ofstd/ofcond.h>

extern const OFConditionConst EC_FailedBindToPort;       // 1 "Failed bind to port"
extern const OFConditionConst EC_SearchForAllNotAllowed; // 2 "Search for all (*) not allowed by confguration"
extern const OFConditionConst EC_ForwardNotInitialized;  // 3 "Forward not initialized"
extern const OFConditionConst EC_ConfigurationError;     // 5 "Configuration error"

// True when the condition has the module, the code and the text of `expected`.
bool IsCondition(const OFCondition& condition, const OFConditionConst& expected);
