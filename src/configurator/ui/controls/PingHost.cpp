/*
 * Runs one blocking ping of a host under a wait cursor, then reports the outcome in an information
 * or critical message box and returns whether it succeeded.
 */
#include "configurator/ui/controls/PingHost.h"

#include <QApplication>
#include <QCursor>

#include "configurator/core/controls/Ping.h"
#include "gui/Prompter.h"
#include "configurator/ui/controls/DialogParts.h"

bool PingHost(Prompter& prompter, QWidget* parent, const QString& host)
{
    Telvane::CPing ping;
    Telvane::PingHostResult result;
    {
        // The guard's destructor restores the cursor when the block ends, even if RunPingHost
        // throws, so the wait cursor is gone before the message box opens.
        struct WaitCursor {
            WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
            ~WaitCursor() { QApplication::restoreOverrideCursor(); }
        } waiting;
        result = Telvane::RunPingHost(host.toStdString(), ping);
    }
    prompter.Message(parent, result.success ? Prompter::Icon::Information : Prompter::Icon::Critical, kTelvane,
                     QString::fromStdString(result.message));
    return result.success;
}
