#pragma once
// Text form and classes of DIMSE status codes, as the router's log lines show them.

#include <string>

// "0x%04x - Warning", "0x%04x - Pending", "0x0000: Success" or "0x%04x - Unknown Status Code".
// Failures and the cancel status 0xFE00 read "Unknown Status Code".
std::string StatusToText(unsigned int status);

// The system's warning statuses: 0xBxxx, 0x0107 and 0x0116. (DCMTK's DICOM_WARNING_STATUS also
// counts 0x0001, which the router does not.)
bool IsWarningStatus(unsigned int status);

// An error status is neither 0x0000 nor a warning (pending statuses count as errors here; callers
// test for pending first where it matters).
inline bool IsErrorStatus(unsigned int status) { return status != 0 && !IsWarningStatus(status); }
