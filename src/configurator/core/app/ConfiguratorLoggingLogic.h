#pragma once
// Setting up the configuration program's log ("config.log" in the data folder's log folder)
// from the log settings of a configuration. The sheet calls it once, right after reading
// router.xml, and keeps the result for its life (the pages get a non-owning pointer):
//
//     std::string problem;
//     log_ = Telvane::InitLogging(configuration_.get(), problem);
//     if (!problem.empty()) ... one error box with the text (ui/app/ConfiguratorLogging.h does both).

#include <memory>
#include <string>

#include "Dicom/log/DcmLog.h"

class DcmConfiguration;

namespace Telvane {

// With no configuration: nothing happens (null). Otherwise a new log on "config.log", rolling by
// the configuration's logmode, logmaxsize and logmaxcount; the logger "router" at the
// configuration's loglevel, the toolkit's loggers ("dcmtk") at ERROR; then the debug record
// "Logging initialized". When the log folder cannot be created, `problem` says why and the log
// writes no file (the program goes on without one); otherwise `problem` is cleared.
std::unique_ptr<Dicom::DcmLog> InitLogging(const DcmConfiguration* configuration, std::string& problem);

} // namespace Telvane
