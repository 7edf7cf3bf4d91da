#include "core/DcmStatusText.h"

#include <cstdio>

bool IsWarningStatus(unsigned int status)
{
    return (status & 0xF000) == 0xB000 || status == 0x0107 || status == 0x0116;
}

std::string StatusToText(unsigned int status)
{
    if (status == 0)
        return "0x0000: Success";
    char prefix[32];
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
