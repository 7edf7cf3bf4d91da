// Spools DICOM files with a forward process in a child process, for the tests that need another
// user or a mount namespace of their own:
//
//     forward_spool_probe [--kill-after-add] <store folder> <file>...
//
// With --kill-after-add the probe kills itself with SIGKILL as soon as the first file was added,
// where the router would send its answer: what the spool holds then must be complete.
// Each file is added for the destination "A" of association 7; the log goes to stderr. Prints
// "added <n>" and then "entry <name> <size>" for everything in the process folder. Exit code 0
// when every file was added, 1 when any was refused, 2 on bad arguments.

#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/oflog/oflog.h>

#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/forward/DcmForwardProcess.h"
#include "Dicom/forward/DcmSpoolObject.h"
#include "common/RouterLog.h"

int main(int argc, char** argv)
{
    const bool killAfterAdd = argc > 1 && std::string(argv[1]) == "--kill-after-add";
    if (killAfterAdd) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::cerr << "usage: forward_spool_probe [--kill-after-add] <store folder> <file>...\n";
        return 2;
    }
    // The router's lines in full; the toolkit's own only from warnings on.
    OFLog::configure(OFLogger::WARN_LOG_LEVEL);
    RouterLogger().setLogLevel(OFLogger::TRACE_LOG_LEVEL);
    DcmConfiguration configuration;
    configuration.storefolder = argv[1];
    Dicom::DcmForwardProcess process(7, &configuration, nullptr);

    int added = 0;
    for (int i = 2; i < argc; ++i) {
        DcmFileFormat file;
        if (file.loadFile(argv[i]).bad()) {
            std::cerr << "cannot load " << argv[i] << "\n";
            return 2;
        }
        file.loadAllDataIntoMemory();
        if (process.AddObject(Dicom::DcmSpoolObject::From(file.getDataset()), "SENDER", "A")) {
            ++added;
            if (killAfterAdd)
                ::raise(SIGKILL);
        }
    }
    std::cout << "added " << added << "\n";
    std::error_code error;
    if (!process.GetFolder().empty())
        for (const auto& entry : std::filesystem::directory_iterator(process.GetFolder(), error))
            std::cout << "entry " << entry.path().filename().string() << " "
                      << std::filesystem::file_size(entry.path(), error) << "\n";
    return added == argc - 2 ? 0 : 1;
}
