#pragma once
// The configuration sheet's log set-up with its one error box: when the log folder cannot be
// created, the box says why and the program runs on without a file log (no other window shows
// that problem again).
//
//     log_ = InitLogging(prompter, this, configuration_.get());

#include <memory>

#include "Dicom/log/DcmLog.h"

class DcmConfiguration;
class Prompter;
class QWidget;

// Telvane::InitLogging (app/ConfiguratorLoggingLogic.h); a problem goes into one critical message box
// titled "Telvane", owned by parent.
std::unique_ptr<Dicom::DcmLog> InitLogging(Prompter& prompter, QWidget* parent, const DcmConfiguration* configuration);
