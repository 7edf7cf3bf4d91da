/*
 * Defines the module logger, its three condition codes and the three OpenJPEG event callbacks.
 * Each callback first asks Wanted whether the message is non-null, non-empty and passes the
 * logger's current level, so the newline-free copy that OneLine builds is only made for a message
 * that will actually be logged. OpenJPEG's info messages go to DEBUG rather than INFO.
 */
#include "dcmj2k/DJ2KCommon.h"

#include <string>

OFLogger DCM_dcmj2kLogger = OFLog::getLogger("dcmtk.dcm2k");

makeOFConditionConst(EJ2K_UnsupportedPhotometricInterpretation, OFM_dcmj2k, 1, OF_error,
                     "Unsupported photometric interpretation for JPEG2000 compression");
makeOFConditionConst(EJ2K_UnsupportedBitDepth, OFM_dcmj2k, 2, OF_error,
                     "Unsupported bit depth in JPEG2000 transfer syntax");
makeOFConditionConst(EJ2K_CannotComputeNumberOfFragments, OFM_dcmj2k, 3, OF_error,
                     "Cannot compute number of fragments for JPEG2000 frame");

namespace {

// The message as one line: every newline character removed.
std::string OneLine(const char* msg)
{
    std::string text;
    // Only newline characters are dropped; every other character, including carriage returns, is
    // kept in order.
    for (const char* p = msg; *p; ++p)
        if (*p != '\n')
            text += *p;
    return text;
}

bool Wanted(const char* msg, dcmtk::log4cplus::LogLevel level)
{
    // The null check comes first so the message is never dereferenced when OpenJPEG passes null.
    return msg != nullptr && *msg != '\0' && DCM_dcmj2kLogger.isEnabledFor(level);
}

} // namespace

void error_callback(const char* msg, void* /*client_data*/)
{
    if (Wanted(msg, OFLogger::ERROR_LOG_LEVEL))
        DCMJ2K_ERROR("JPEG2000: " << OneLine(msg).c_str());
}

void warning_callback(const char* msg, void* /*client_data*/)
{
    if (Wanted(msg, OFLogger::WARN_LOG_LEVEL))
        DCMJ2K_WARN("JPEG2000: " << OneLine(msg).c_str());
}

// Info events are logged at DEBUG, so they stay hidden at the usual INFO level.
void info_callback(const char* msg, void* /*client_data*/)
{
    if (Wanted(msg, OFLogger::DEBUG_LOG_LEVEL))
        DCMJ2K_DEBUG("JPEG2000: " << OneLine(msg).c_str());
}
