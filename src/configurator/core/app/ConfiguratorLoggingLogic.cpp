/*
 * Creates the configuration program's log from a configuration's log settings. When the log folder
 * is unusable, it falls back to a log that writes no file and puts a message for the user in
 * `problem`.
 */
#include "configurator/core/app/ConfiguratorLoggingLogic.h"

#include <filesystem>
#include <system_error>

#include "common/AppFolders.h"
#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/log/DcmLog4Cplus.h"

namespace Telvane {

namespace {

constexpr int kToolkitLogLevel = 40000; // the toolkit's own loggers report errors and fatal errors only

} // namespace

std::unique_ptr<Dicom::DcmLog> InitLogging(const DcmConfiguration* configuration, std::string& problem)
{
    problem.clear();
    if (configuration == nullptr)
        return nullptr;

    std::unique_ptr<Dicom::DcmLog4Cplus> log;
    try {
        const std::filesystem::path path = GetConfiguratorLogFile();
        // A file standing where the folder should be is left alone by the folder lookup.
        std::error_code error;
        // The error_code overload does not throw. A missing parent, or a file standing in its
        // place, raises not_a_directory so that the catch below builds the message.
        if (!std::filesystem::is_directory(path.parent_path(), error))
            throw std::filesystem::filesystem_error("log folder", path.parent_path(),
                                                    std::make_error_code(std::errc::not_a_directory));
        log = Dicom::DcmLog4Cplus::create(path, configuration->logmode, configuration->logmaxsize,
                                          configuration->logmaxcount);
    } catch (const std::filesystem::filesystem_error& e) {
        // An error that carries no path names the folder given by GetLogFolder(false) instead.
        // Only filesystem_error is caught here; other exceptions leave the function.
        const std::filesystem::path folder = e.path1().empty() ? GetLogFolder(false) : e.path1();
        problem = "The log folder '" + folder.string() + "' cannot be created: " + e.code().message() +
                  ".\nThe configuration program runs without a log file.";
        // The fallback log still gets the levels and the first record below.
        log = std::make_unique<Dicom::DcmLog4Cplus>();
    }
    log->setLevel(configuration->loglevel, "router");
    log->setLevel(kToolkitLogLevel, "dcmtk");
    log->debug("Logging initialized");
    return log;
}

} // namespace Telvane
