#pragma once
// The router as a service: its identity, its product strings, its usage text and the service
// body that takes the data folder (router.lock; a folder another router runs on ends the start),
// starts the router thread, waits for a stop request and stops the router within a bounded time.

#include "platform/NTService.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace Platform {
class ExclusiveLockFile;
}

class RouterService : public CNTService {
public:
    // Event message identifiers.
    static constexpr uint32_t kEventStarted = 0x40000001;
    static constexpr uint32_t kEventStopped = 0x40000003;
    static constexpr uint32_t kEventStartFailed = 0xC000000A;
    static constexpr uint32_t kEventStopFailed = 0xC000000B;

    // Service "Quendra"; product strings from the program's version record.
    RouterService();
    ~RouterService() override;

    int ProcessCommandLine() override;
    void ServiceMain() override;
    // Sets the stop-request flag; nothing else (signal thread).
    void OnStopRequest() override;
    void ShowUsage() override;

    const std::string& ProductName() const { return productName_; }
    const std::string& ProductVersion() const { return productVersion_; }
    const std::string& FileVersion() const { return fileVersion_; }

    // The waits of the service body: the poll while running (100 ms), the shutdown step
    // (1000 ms) and the number of steps before the process is ended (200). For tests.
    void SetShutdownTiming(std::chrono::milliseconds poll, std::chrono::milliseconds step, int steps);

    // Exit code of a process ended because the router did not stop in time.
    static constexpr int kForcedExitCode = 10;
    // Exit code of a start-up that failed (the router never listened) and of a router that
    // ended by itself or with a failure.
    static constexpr int kFailedExitCode = 1;

private:
    // Takes the lock of the data folder (router.lock) into `lock`: empty when taken, else the
    // error that ends the start-up, naming the folder (and the router that holds it).
    static std::string TakeDataFolder(Platform::ExclusiveLockFile& lock);

    std::atomic<uint8_t> stopRequested_{0};
    std::string productName_ = "VUDOR Azodor";
    std::string productVersion_ = "x.x";
    std::string fileVersion_ = "unknown version";
    std::chrono::milliseconds poll_{100};
    std::chrono::milliseconds step_{1000};
    int steps_ = 200;
};
