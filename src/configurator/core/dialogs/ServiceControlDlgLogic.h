#pragma once
// What the service controller dialog shows and does, without widgets: the router service's state
// text, the enabled buttons, the progress bar, and the restart as a stop followed by a start,
// followed by a one-second poll. The dialog calls Open once, Restart on its button and Tick on
// each timer event, and shows View() after each call (running its timer while View().polling).
//
//     Telvane::ServiceControl control(Platform::CreateServiceManager(Telvane::kRouterServiceName));
//     control.Open();
//     control.Restart();       // "Restart Service"
//     control.Tick();          // every second while control.View().polling

#include <memory>
#include <string>

#include "platform/ServiceManager.h"

namespace Telvane {

// The service name under which the router is installed.
inline constexpr const char* kRouterServiceName = "Quendra";

// "Service is stopped", "Service is starting", "Service is stopping", "Service is running", or
// "Unknown service state".
std::string GetStateText(Platform::ServiceState state);

struct ServiceControlView {
    std::string status;          // the status line: a state text, or the service manager's error
    bool restartEnabled = false; // "Restart Service"
    bool closeEnabled = false;   // "Close"
    bool progressEnabled = false;
    int progress = 0;     // 0..100
    bool polling = false; // the one-second timer runs
};

class ServiceControl {
public:
    // manager: the service to control (owned; null: the machine has none).
    explicit ServiceControl(std::unique_ptr<Platform::ServiceManager> manager);

    // Asks for the state: Restart usable when the service can be asked, else the reason (for
    // example "The specified service does not exist as an installed service.") in the status line.
    // A service the service manager reports failed shows as after this controller's own start:
    // "Service is stopped (start failed)", or "(start failed, the service manager tries again)"
    // while it waits to start it again. Close is usable either way.
    void Open();
    // A running service, or a failed one that the service manager is about to start again, is
    // stopped (and started again once stopped); any other is only started. A service in another
    // pending state is left alone: its state is shown and both buttons usable.
    void Restart();
    // One poll while polling: a pending state advances the bar by 10 (wrapping at 100); the service
    // running after this controller's start request ends it with "Service is running
    // (restarted)"; the service stopped after its stop request is started. The service stopped
    // again after its start request, or reported failed by the service manager, ends the polling
    // with "Service is stopped (start failed)" ("..., the service manager tries again" when its
    // restart policy starts it again) and both buttons usable: the controller never starts it a
    // second time by itself. A start that has not reached running after kStartTicks polls ends
    // the same way with "Service is starting (not running after 90 seconds)". Close is usable
    // again after kCloseTicks polls whatever the service does.
    void Tick();

    // Polls (one a second) after which a start request is given up, and after which Close is
    // usable again during a restart.
    static constexpr int kStartTicks = 90;
    static constexpr int kCloseTicks = 10;

    const ServiceControlView& View() const { return view_; }

private:
    enum class Request { None, Stop, Start };

    bool Query(Platform::ServiceState& state, Platform::ServiceFailure* failure = nullptr);
    void ShowState(bool known, Platform::ServiceState state, const std::string& detail = {});
    void StartService();
    void StopService();
    void StartPolling();
    void StopPolling();
    void Fail();

    std::unique_ptr<Platform::ServiceManager> manager_;
    ServiceControlView view_;
    Request request_ = Request::None;
    int ticks_ = 0; // polls since polling started
};

} // namespace Telvane
