/*
 * Turns DIMSE status codes into the text of the router's log lines and sorts out warnings;
 * StatusToText asks IsWarningStatus first, so a code counted as a warning never reads Pending.
 */
#include "Dicom/core/DcmStatusText.h"

#include <cstdio>

bool IsWarningStatus(unsigned int status)
{
    // The warning class 0xBxxx, and the two warnings of the 0x01xx range.
    return (status & 0xF000) == 0xB000 || status == STATUS_N_AttributeListError ||
           status == STATUS_N_AttributeValueOutOfRange;
}

std::string StatusToText(unsigned int status)
{
    if (status == STATUS_Success)
        return "0x0000: Success";
    char prefix[32];
    // The hexadecimal digits come out lower-case, so 0xA700 gives "0xa700 - Unknown Status Code".
    std::snprintf(prefix, sizeof prefix, "0x%04x - ", status);
    std::string text = prefix;
    if (IsWarningStatus(status))
        text += "Warning";
    else if ((status & 0xFF00) == 0xFF00)
        text += "Pending";
    else
        text += "Unknown Status Code";
    return text;
}
