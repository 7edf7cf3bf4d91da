/*
 * Holds the monitor's logic apart from any window. It loads and saves options through
 * SettingsStore and turns StatusSource snapshots into a MonitorView of icons and count texts. It
 * also resets the counters when the local date changes. Refresh reads the source only after
 * OpenStatus has succeeded, and before that it builds the view from an unread snapshot.
 * lastCheckDate_ starts at the construction date, so no reset happens until the date first
 * changes.
 */
#include "monitor/model/OmbrelMonitor.h"

#include <algorithm>
#include <limits>

#include "common/RouterLog.h"

namespace Ombrel {

namespace {

constexpr const char* kRefreshTime = "RefreshTime";
constexpr const char* kStartVisible = "StartVisible";
constexpr const char* kDailyCounter = "DailyCounter";
constexpr const char* kPosX = "PosX";
constexpr const char* kPosY = "PosY";

// A setting that is not stored leaves the default already in value.
void ReadInto(SettingsStore& settings, const char* name, std::int32_t& value)
{
    if (const auto stored = settings.ReadInt(name))
        value = *stored;
}

} // namespace

IconId StateIcon(std::int32_t state)
{
    switch (state) {
    case kStateNone:
    case kStateStopped: return kIconIdle;
    case kStateStarting:
    case kStateStopping: return kIconPending;
    case kStateRunning: return kIconActive;
    default: return kIconUnknownState;
    }
}

std::string CountText(std::int32_t value)
{
    return std::to_string(value);
}

// Example: an area at 0 with width 1920 and a window 300 wide gives last = 1620. So 2000 becomes
// 1620 and -50 becomes 0. A window wider than the area is pinned to areaStart. The sum uses long
// long so it cannot overflow int.
int ClampPosition(int position, int areaStart, int areaExtent, int windowExtent)
{
    const long long last = static_cast<long long>(areaStart) + areaExtent - windowExtent;
    long long result = std::min<long long>(position, last);
    result = std::max<long long>(result, areaStart);
    return static_cast<int>(result);
}

std::int32_t ClampRefreshTime(std::int64_t milliseconds)
{
    // Raises values below kMinRefreshTime to that minimum and caps large ones at the int32
    // maximum: 5,000,000,000 becomes 2147483647.
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(milliseconds, kMinRefreshTime, std::numeric_limits<std::int32_t>::max()));
}

OmbrelMonitor::OmbrelMonitor(StatusSource& status, SettingsStore& settings, MonitorClock& clock)
    : status_(status), settings_(settings), clock_(clock), lastCheckDate_(clock.Now().date)
{
}

void OmbrelMonitor::LoadOptions(const ScreenArea& workArea, const WindowSize& window)
{
    // Starts from the defaults, with the window at the work area's bottom-right corner, before any
    // stored values override them.
    options_ = MonitorOptions{};
    options_.posX = workArea.left + workArea.width - window.width;
    options_.posY = workArea.top + workArea.height - window.height;

    ReadInto(settings_, kRefreshTime, options_.refreshTime);
    ReadInto(settings_, kStartVisible, options_.startVisible);
    ReadInto(settings_, kDailyCounter, options_.dailyCounter);
    ReadInto(settings_, kPosX, options_.posX);
    ReadInto(settings_, kPosY, options_.posY);

    // Stored values are clamped as well, so an edited setting or a smaller screen cannot place the
    // window outside the work area.
    options_.refreshTime = ClampRefreshTime(options_.refreshTime);
    options_.posX = ClampPosition(options_.posX, workArea.left, workArea.width, window.width);
    options_.posY = ClampPosition(options_.posY, workArea.top, workArea.height, window.height);
}

bool OmbrelMonitor::OpenStatus(std::string& message)
{
    // open_ decides whether Refresh touches the source at all.
    open_ = status_.Open();
    if (open_) {
        message.clear();
        return true;
    }
    if (status_.IsAccessDenied())
        message = kAccessDeniedText;
    else
        message = FormatText(kConnectFailedText, status_.LastErrorText().c_str());
    return false;
}

MonitorView OmbrelMonitor::Refresh()
{
    StatusSnapshot snapshot;
    if (open_) {
        // The reopen comes before the read so that the read uses the router's new block. The
        // read's result is ignored, and a failed read leaves the snapshot as constructed.
        status_.ReopenIfReplaced();
        status_.Read(snapshot);
    }

    MonitorView view;
    view.stateIcon = StateIcon(snapshot.state);
    bool anyActive = false;
    for (int i = 0; i < kCounterCount; ++i) {
        const CounterValues& counter = snapshot.counters[i];
        CounterView& row = view.counters[i];
        row.light = counter.active != 0 ? kIconActive : kIconIdle;
        row.transfers = CountText(counter.transfers);
        row.errors = CountText(counter.errors);
        anyActive = anyActive || counter.active != 0;
    }
    // The tray shows activity when any counter is active.
    view.trayIcon = anyActive ? kIconTrayActive : kIconMain;
    return view;
}

bool OmbrelMonitor::DailyCheck()
{
    const LocalDate today = clock_.Now().date;
    // Only the date is compared, so at most one reset happens per date change.
    if (today == lastCheckDate_)
        return false;
    // The date is recorded before the option is checked. Turning the option on later resets the
    // counters only at the next date change.
    lastCheckDate_ = today;
    if (options_.dailyCounter == 0 || !CanResetCounters())
        return false;
    status_.ResetCounters();
    return true;
}

bool OmbrelMonitor::ApplyOptions(std::int32_t startVisible, std::int32_t dailyCounter, std::int64_t refreshTime)
{
    options_.startVisible = startVisible;
    options_.dailyCounter = dailyCounter;
    const std::int32_t clamped = ClampRefreshTime(refreshTime);
    // Returning true tells the caller the refresh time changed. The other two options are stored
    // either way.
    if (clamped == options_.refreshTime)
        return false;
    options_.refreshTime = clamped;
    return true;
}

void OmbrelMonitor::SaveOptions(int posX, int posY)
{
    // The position is stored as given, and it is clamped only by the next LoadOptions.
    options_.posX = posX;
    options_.posY = posY;
    settings_.WriteInt(kRefreshTime, options_.refreshTime);
    settings_.WriteInt(kStartVisible, options_.startVisible);
    settings_.WriteInt(kDailyCounter, options_.dailyCounter);
    settings_.WriteInt(kPosX, options_.posX);
    settings_.WriteInt(kPosY, options_.posY);
}

} // namespace Ombrel
