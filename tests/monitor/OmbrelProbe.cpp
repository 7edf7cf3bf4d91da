// A monitor without a window, for tests that need one in another process (for example as
// another user): opens the status block named on the command line as the status monitor does,
// optionally resets the counters, and prints what the window would show.
//
//   ombrel_probe <block name> [reset]
//
// The block name "-" opens the block the status monitor program opens: the one of the router of
// the data folder in PROGRAMDATA (or QUENDRA_STATUS_NAME when set).
//
// Output lines: "open=0|1", "message=<text>", "canreset=0|1", "state=<icon>",
// "<row>=<light>/<transfers>/<errors>" for Store, Find, Move, Forward.

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

#include "monitor/model/DcmStatusSource.h"
#include "MonitorFakes.h"
#include "monitor/model/OmbrelMonitor.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: ombrel_probe <block name> [reset]\n";
        return 2;
    }
    Ombrel::DcmStatusSource status(std::strcmp(argv[1], "-") == 0 ? std::string() : std::string(argv[1]));
    MonitorTest::MapSettingsStore settings;
    Ombrel::SystemMonitorClock clock;
    Ombrel::OmbrelMonitor monitor(status, settings, clock);
    monitor.LoadOptions({0, 0, 1024, 768}, {200, 100});

    std::string message;
    const bool open = monitor.OpenStatus(message);
    if (open && argc > 2 && std::strcmp(argv[2], "reset") == 0)
        status.ResetCounters();
    const Ombrel::MonitorView view = monitor.Refresh();

    std::cout << "open=" << (open ? 1 : 0) << "\n";
    std::cout << "message=" << message << "\n";
    std::cout << "canreset=" << (monitor.CanResetCounters() ? 1 : 0) << "\n";
    std::cout << "state=" << view.stateIcon << "\n";
    const std::pair<const char*, int> rows[] = {
        {"Store", Ombrel::kStore}, {"Find", Ombrel::kFind}, {"Move", Ombrel::kMove}, {"Forward", Ombrel::kForward}};
    for (const auto& [name, index] : rows) {
        const Ombrel::CounterView& row = view.counters[index];
        std::cout << name << "=" << row.light << "/" << row.transfers << "/" << row.errors << "\n";
    }
    return 0;
}
