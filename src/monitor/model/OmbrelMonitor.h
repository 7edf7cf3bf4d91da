#pragma once
// The status monitor's logic, free of any GUI toolkit: its options with their defaults and
// limits, the texts and icons of the status window, the opening of the status block and the
// daily counter reset. The widgets (COmbrelDlg and friends) only show what this gives them.

#include <array>
#include <cstdint>
#include <string>

#include "monitor/model/MonitorClock.h"
#include "monitor/model/SettingsStore.h"
#include "monitor/model/StatusSource.h"

namespace Ombrel {

// The monitor's pictures, by resource number.
enum IconId : int {
    kIconMain = 130,         // main window icon; tray icon while no service is active
    kIconTrayActive = 131,   // tray icon while at least one service is active
    kIconIdle = 132,         // light of an idle service; state none (0) or stopped (4)
    kIconUnknownState = 133, // a state outside 0..4
    kIconActive = 134,       // light of an active service; state running (2)
    kIconPending = 135,      // state starting (1) or stopping (3)
    kAboutPicture = 139,     // the About box's picture
};

// The options, under the names they are stored by.
struct MonitorOptions {
    std::int32_t refreshTime = 500; // "RefreshTime", milliseconds
    std::int32_t startVisible = 1;  // "StartVisible"
    std::int32_t dailyCounter = 0;  // "DailyCounter"
    std::int32_t posX = 0;          // "PosX"
    std::int32_t posY = 0;          // "PosY"
};

inline constexpr std::int32_t kDefaultRefreshTime = 500;
// Shorter refresh periods would keep the program busy for nothing.
inline constexpr std::int32_t kMinRefreshTime = 10;
// The daily check runs this often.
inline constexpr int kDailyCheckInterval = 60000;

// An area of the screen and a window size, in pixels.
struct ScreenArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
struct WindowSize {
    int width = 0;
    int height = 0;
};

// What one row of the status window shows.
struct CounterView {
    IconId light = kIconIdle;
    std::string transfers = "-";
    std::string errors = "-";
};

// What the status window and the tray icon show after a refresh.
struct MonitorView {
    IconId stateIcon = kIconIdle;
    std::array<CounterView, kCounterCount> counters{}; // by counter index
    IconId trayIcon = kIconMain;
};

// The message shown when the block could not be opened.
inline constexpr const char* kAccessDeniedText =
    "Access to the global shared memory is denied. Check the router service is started since.";
inline constexpr const char* kConnectFailedText =
    "Could not connect to shared memory. Status information of the router process will not be "
    "available.\n\nReason:\t%s";

// The icon of the state light for a service state.
IconId StateIcon(std::int32_t state);
// A count as the window shows it.
std::string CountText(std::int32_t value);
// Pulls a position into [area start, area end - window extent]; the start wins when the
// window is larger than the area.
int ClampPosition(int position, int areaStart, int areaExtent, int windowExtent);
// RefreshTime as used: at least kMinRefreshTime.
std::int32_t ClampRefreshTime(std::int64_t milliseconds);

class OmbrelMonitor {
public:
    // The references must outlive the monitor. The clock's date at construction counts as the
    // date of the last reset, so starting the program never resets.
    OmbrelMonitor(StatusSource& status, SettingsStore& settings, MonitorClock& clock);
    OmbrelMonitor(const OmbrelMonitor&) = delete;
    OmbrelMonitor& operator=(const OmbrelMonitor&) = delete;

    // Sets the defaults (the window in the lower right corner of the work area), reads the
    // stored options over them, and clamps the refresh time and the position.
    void LoadOptions(const ScreenArea& workArea, const WindowSize& window);
    const MonitorOptions& Options() const { return options_; }

    // Opens the status block. On failure returns false and the message text for the user.
    bool OpenStatus(std::string& message);
    bool IsStatusOpen() const { return open_; }
    bool CanResetCounters() const { return open_ && status_.CanResetCounters(); }

    // Reads the block (reopening it when it was recreated) and gives what to show. While the
    // block is not open the state is 0 and every count 0.
    MonitorView Refresh();

    // The daily check: on the first check on a new local date, resets the counters when
    // DailyCounter is set and the block allows it. True when the counters were reset (the
    // caller then refreshes).
    bool DailyCheck();

    // Takes the values of the Options dialog. True when the refresh time changed, so the
    // refresh timer must be restarted with Options().refreshTime.
    bool ApplyOptions(std::int32_t startVisible, std::int32_t dailyCounter, std::int64_t refreshTime);

    // Stores all options, with the given top-left corner of the window.
    void SaveOptions(int posX, int posY);

private:
    StatusSource& status_;
    SettingsStore& settings_;
    MonitorClock& clock_;
    MonitorOptions options_;
    bool open_ = false;
    LocalDate lastCheckDate_;
};

} // namespace Ombrel
