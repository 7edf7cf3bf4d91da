#pragma once
// Owns the router thread and the router (VedAzoriv) it runs.

#include "router/service/VedAzoriv.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class DcmService {
public:
    DcmService(const std::string& productName, const std::string& productVersion, const std::string& fileVersion);
    // Joins the router thread (when started), then deletes the router.
    virtual ~DcmService();
    DcmService(const DcmService&) = delete;
    DcmService& operator=(const DcmService&) = delete;

    // Starts the router thread; throws std::system_error when no thread can be started.
    // Starting a second time is a programming error that ends the process.
    void Start();
    // True when the router thread's body is not running.
    bool IsStopped() const { return running_.load() == 0; }
    // True while the router listens: its start-up has succeeded.
    bool IsListening() const { return router_->IsListening(); }
    // Once stopped: whether the router's run ended well (false after a failed start-up, a
    // failure of the server loop or an exception).
    bool Succeeded() const { return succeeded_.load() != 0; }
    // Asks the router to stop; returns at once.
    void Stop();
    // A thread cannot be terminated from outside here: the result is IsStopped(); the caller
    // ends the process when the router thread still runs.
    bool Kill();

private:
    void RouterThread();

    std::thread thread_;
    std::atomic<uint8_t> running_{0};
    std::atomic<uint8_t> succeeded_{0};
    std::unique_ptr<VedAzoriv> router_;
};
