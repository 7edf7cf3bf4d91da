#pragma once
// The names of the status monitor's controls, one namespace per window or dialog. Each entry is
// the object name the widget gets (tests find the control by it) and the number the control has
// in the dialog resources, kept for tracing. OK, Cancel and the About box are in
// ControlName.h.

#include "gui/ControlName.h"

namespace ControlNames {

// The status window (COmbrelDlg)
namespace Window {
inline constexpr ControlName kWindow{"statusWindow", 102};
inline constexpr ControlName kState{"state", 1000};
inline constexpr ControlName kStoreLight{"storeLight", 1001};
inline constexpr ControlName kFindLight{"findLight", 1002};
inline constexpr ControlName kMoveLight{"moveLight", 1003};
inline constexpr ControlName kForwardLight{"forwardLight", 1004};
inline constexpr ControlName kStoreTransfers{"storeTransfers", 1005};
inline constexpr ControlName kFindTransfers{"findTransfers", 1006};
inline constexpr ControlName kMoveTransfers{"moveTransfers", 1007};
inline constexpr ControlName kForwardTransfers{"forwardTransfers", 1008};
inline constexpr ControlName kStoreErrors{"storeErrors", 1009};
inline constexpr ControlName kFindErrors{"findErrors", 1010};
inline constexpr ControlName kMoveErrors{"moveErrors", 1011};
inline constexpr ControlName kForwardErrors{"forwardErrors", 1012};
inline constexpr ControlName kRefreshTimer{"refreshTimer", 1021};
inline constexpr ControlName kDailyTimer{"dailyTimer", 1022};
inline constexpr ControlName kTrayMenu{"trayMenu", 0};
} // namespace Window

// The Options dialog (COptionDlg)
namespace Options {
inline constexpr ControlName kDialog{"optionsDialog", 137};
inline constexpr ControlName kStartVisible{"startVisible", 1013};
inline constexpr ControlName kDailyCounter{"dailyCounter", 1014};
inline constexpr ControlName kRefreshTime{"refreshTime", 1015};
} // namespace Options

} // namespace ControlNames
