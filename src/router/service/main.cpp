// The router program: the service verbs on the command line, the service body in RouterService.

#include "common/RouterLog.h"
#include "router/service/RouterService.h"
#include "platform/SignalThread.h"

#include <csignal>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Before any thread starts: Nagle off for every DICOM connection (setenv is not
    // thread-safe), no death by a peer's closed socket, and the stop signals left to the
    // service's signal thread.
    setenv("TCP_NODELAY", "1", 1);
    std::signal(SIGPIPE, SIG_IGN);
    Platform::BlockStopSignals();
    RouterLogger();

    int result;
    {
        RouterService service;
        service.ParseCommandLine(argc, argv);
        result = service.ProcessCommandLine();
    }
    return result;
}
