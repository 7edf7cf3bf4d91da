#pragma once
// What the whole JPEG 2000 codec module shares: its logger, its error conditions and the
// OpenJPEG event handlers.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/ofstd/ofcond.h>
#include <dcmtk/oflog/oflog.h>

// The module's logger "dcmtk.dcm2k". The module never configures it: level and appenders come
// from the program's logging set-up.
extern OFLogger DCM_dcmj2kLogger;

#define DCMJ2K_TRACE(msg) OFLOG_TRACE(DCM_dcmj2kLogger, msg)
#define DCMJ2K_DEBUG(msg) OFLOG_DEBUG(DCM_dcmj2kLogger, msg)
#define DCMJ2K_INFO(msg) OFLOG_INFO(DCM_dcmj2kLogger, msg)
#define DCMJ2K_WARN(msg) OFLOG_WARN(DCM_dcmj2kLogger, msg)
#define DCMJ2K_ERROR(msg) OFLOG_ERROR(DCM_dcmj2kLogger, msg)
#define DCMJ2K_FATAL(msg) OFLOG_FATAL(DCM_dcmj2kLogger, msg)

// The module's own conditions (module 1024, error status).
const unsigned short OFM_dcmj2k = 1024;
// 1: the encoder does not handle the image's Photometric Interpretation.
extern const OFConditionConst EJ2K_UnsupportedPhotometricInterpretation;
// 2: Bits Stored / Bits Allocated (or a codestream's precision) outside what the codec handles.
extern const OFConditionConst EJ2K_UnsupportedBitDepth;
// 3: the fragments that make up one frame cannot be determined.
extern const OFConditionConst EJ2K_CannotComputeNumberOfFragments;

// OpenJPEG event handlers, installed for every decoding and encoding run. A null or empty
// message is ignored; otherwise "JPEG2000: " and the message without its newline characters
// is logged at ERROR, WARN or DEBUG. The client data is not used.
void error_callback(const char* msg, void* client_data);
void warning_callback(const char* msg, void* client_data);
void info_callback(const char* msg, void* client_data);
