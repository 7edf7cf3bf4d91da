#pragma once
// DIMSE status codes: the one the router answers with that DCMTK has no name for (every other
// status is named by DCMTK's STATUS_* constants of <dcmtk/dcmnet/dimse.h>), and the text form and
// classes of a status, as the router's log lines show them.

#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/dimse.h>

// The C-STORE failure for an object the router cannot pass on in its SOP class: a SOP class that
// is not a storage SOP class, or one for which the destination accepted no presentation context
// the object could be sent through.
constexpr Uint16 kStatusStoreRefusedSopClass = 0xA800;

// "0x%04x - Warning", "0x%04x - Pending", "0x0000: Success" or "0x%04x - Unknown Status Code".
// Failures and the cancel status 0xFE00 read "Unknown Status Code".
std::string StatusToText(unsigned int status);

// The system's warning statuses: 0xBxxx, 0x0107 and 0x0116. (DCMTK's DICOM_WARNING_STATUS also
// counts 0x0001, which the router does not.)
bool IsWarningStatus(unsigned int status);

// An error status is neither 0x0000 nor a warning (pending statuses count as errors here; callers
// test for pending first where it matters).
inline bool IsErrorStatus(unsigned int status)
{
    return status != STATUS_Success && !IsWarningStatus(status);
}
