/*
 * Defines the system's module-0 conditions and a test that tells them apart from toolkit
 * conditions sharing their module and code.
 */
#include "Dicom/core/DcmConditions.h"

#include <cstring>

makeOFConditionConst(EC_FailedBindToPort, 0, 1, OF_error, "Failed bind to port");
makeOFConditionConst(EC_SearchForAllNotAllowed, 0, 2, OF_error, "Search for all (*) not allowed by confguration");
makeOFConditionConst(EC_ForwardNotInitialized, 0, 3, OF_error, "Forward not initialized");
makeOFConditionConst(EC_ConfigurationError, 0, 5, OF_error, "Configuration error");

bool IsCondition(const OFCondition& condition, const OFConditionConst& expected)
{
    // Wraps the constant as an OFCondition to read its fields through the same accessors.
    const OFCondition other(expected);
    // The text comparison is what rejects a toolkit condition whose module, code and status all
    // match.
    return condition.module() == other.module() && condition.code() == other.code() &&
           condition.status() == other.status() && std::strcmp(condition.text(), other.text()) == 0;
}
