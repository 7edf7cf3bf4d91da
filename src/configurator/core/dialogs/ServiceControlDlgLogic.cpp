/*
 * Restarts a service through a small state machine. Open reads the state once, Restart chooses a
 * stop or a start, and Tick polls until the service settles. request_ records which request is in
 * flight: a stop seen finished in Tick leads to StartService, while a settled start ends the
 * polling. ticks_ counts polls since the last StartPolling and drives both the give-up limit and
 * the Close limit. Every outcome goes into view_, which the dialog reads after each call.
 */
#include "configurator/core/dialogs/ServiceControlDlgLogic.h"

namespace Telvane {

namespace {

constexpr int kProgressStep = 10;
constexpr int kProgressMaximum = 100;
const char* const kNoServiceManager = "No service manager is available.";
const char* const kStartFailed = "start failed";
const char* const kStartFailedRestarting = "start failed, the service manager tries again";

} // namespace

std::string GetStateText(Platform::ServiceState state)
{
    switch (state) {
    case Platform::ServiceState::Stopped: return "Service is stopped";
    case Platform::ServiceState::StartPending: return "Service is starting";
    case Platform::ServiceState::StopPending: return "Service is stopping";
    case Platform::ServiceState::Running: return "Service is running";
    }
    return "Unknown service state";
}

ServiceControl::ServiceControl(std::unique_ptr<Platform::ServiceManager> manager) : manager_(std::move(manager))
{
}

bool ServiceControl::Query(Platform::ServiceState& state, Platform::ServiceFailure* failure)
{
    // When the caller passes no failure, the details go into this local, so Inspect always gets a
    // target.
    Platform::ServiceFailure ignored;
    // A null manager reads as unknown, and nothing is called on it.
    return manager_ && manager_->Inspect(state, failure != nullptr ? *failure : ignored);
}

// The state text, with " (detail)" when there is a detail; the service manager's error text when
// the state could not be read.
void ServiceControl::ShowState(bool known, Platform::ServiceState state, const std::string& detail)
{
    if (!known) {
        Fail();
        return;
    }
    view_.status = GetStateText(state);
    if (!detail.empty())
        view_.status += " (" + detail + ")";
}

void ServiceControl::Fail()
{
    view_.status = manager_ ? manager_->LastError() : kNoServiceManager;
}

void ServiceControl::Open()
{
    // The whole view and the request are reset, so a second Open starts clean even after an
    // unfinished poll.
    view_ = ServiceControlView{};
    request_ = Request::None;
    Platform::ServiceState state{};
    Platform::ServiceFailure failure;
    if (Query(state, &failure)) {
        // A failed service reads as this controller shows it after its own start, also while the
        // service manager waits to start it again (which it reports as starting).
        if (failure.failed)
            ShowState(true, Platform::ServiceState::Stopped,
                      failure.restarting ? kStartFailedRestarting : kStartFailed);
        else
            ShowState(true, state);
        view_.restartEnabled = true;
    } else {
        Fail();
        view_.restartEnabled = false;
    }
    view_.closeEnabled = true;
}

void ServiceControl::Restart()
{
    // A click while polling does nothing, so at most one request is in flight.
    if (view_.polling)
        return;
    view_.restartEnabled = false;
    view_.closeEnabled = false;
    Platform::ServiceState state{};
    Platform::ServiceFailure failure;
    // A failed service that the manager is about to start again is stopped like a running one.
    // Every other case, including an unreadable state, goes to StartService, which then only shows
    // that state.
    if (Query(state, &failure) && (state == Platform::ServiceState::Running || failure.restarting))
        StopService();
    else
        StartService();
}

void ServiceControl::StopService()
{
    Platform::ServiceState state{};
    Platform::ServiceFailure failure;
    const bool known = Query(state, &failure);
    // The state is read again here. If it no longer allows a stop, the state is only shown and
    // both buttons come back.
    if (known && (state == Platform::ServiceState::Running || failure.restarting)) {
        // manager_ is not null here, because Query reports known only when there is a manager.
        if (manager_->Stop()) {
            request_ = Request::Stop;
            StartPolling();
            return;
        }
        Fail();
    } else {
        ShowState(known, state);
    }
    view_.closeEnabled = true;
    view_.restartEnabled = true;
}

void ServiceControl::StartService()
{
    Platform::ServiceState state{};
    const bool known = Query(state);
    // A start is tried only from Stopped. A pending or unreadable state is shown instead, and the
    // request is cleared.
    if (known && state == Platform::ServiceState::Stopped) {
        if (manager_->Start()) {
            request_ = Request::Start;
            StartPolling();
            return;
        }
        Fail();
    } else {
        ShowState(known, state);
    }
    request_ = Request::None;
    view_.closeEnabled = true;
    view_.restartEnabled = true;
}

void ServiceControl::StartPolling()
{
    view_.progressEnabled = true;
    view_.progress = 0;
    view_.polling = true;
    // The count restarts with each poll. After a stop, the following start therefore gets its own
    // kStartTicks polls.
    ticks_ = 0;
}

void ServiceControl::StopPolling()
{
    view_.polling = false;
    view_.progressEnabled = false;
    view_.progress = 0;
    view_.closeEnabled = true;
}

void ServiceControl::Tick()
{
    if (!view_.polling)
        return;
    ++ticks_;
    Platform::ServiceState state{};
    Platform::ServiceFailure failure;
    const bool known = Query(state, &failure);
    // A start is given up when the manager reports it failed, or when it still reads StartPending
    // after kStartTicks polls. Stopped without a failure falls through to the end of Tick.
    if (known && request_ == Request::Start && state != Platform::ServiceState::Running &&
        (failure.failed || (state == Platform::ServiceState::StartPending && ticks_ >= kStartTicks))) {
        // The start failed, or never completes: the service manager's restart policy (if any)
        // goes on without the controller.
        StopPolling();
        if (failure.failed)
            ShowState(true, Platform::ServiceState::Stopped,
                      failure.restarting ? kStartFailedRestarting : kStartFailed);
        else
            ShowState(true, state, "not running after " + std::to_string(kStartTicks) + " seconds");
        request_ = Request::None;
        view_.restartEnabled = true;
        return;
    }
    const bool pending = state == Platform::ServiceState::StartPending || state == Platform::ServiceState::StopPending;
    // A stop request only asks: the service may still read running for a moment after it.
    const bool stopNotSeenYet = state == Platform::ServiceState::Running && request_ == Request::Stop;
    if (known && (pending || stopNotSeenYet)) {
        // The bar runs 10, 20 … 100, then 110 wraps to 0, so it cycles every 11 polls.
        view_.progress += kProgressStep;
        if (view_.progress > kProgressMaximum)
            view_.progress = 0;
        ShowState(true, state);
        // While the state stays pending, Close is usable from the tenth poll on.
        if (ticks_ >= kCloseTicks)
            view_.closeEnabled = true;
        return;
    }

    StopPolling();
    // Running can only get here under a start request (or none), because running under a stop
    // request keeps polling above.
    if (known && state == Platform::ServiceState::Running) {
        ShowState(true, state, "restarted");
        request_ = Request::None;
        return;
    }
    // Stopped or unreadable after a stop request: the state is shown and a start is tried.
    // StartService polls again only if the state reads Stopped.
    if (request_ == Request::Stop) {
        ShowState(known, state);
        StartService();
        return;
    }
    // Stopped again (or unreadable) after this controller's own start: no second start.
    ShowState(known, state, known && state == Platform::ServiceState::Stopped ? kStartFailed : "");
    request_ = Request::None;
    view_.restartEnabled = true;
}

} // namespace Telvane
