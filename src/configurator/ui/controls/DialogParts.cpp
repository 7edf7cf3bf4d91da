#include "configurator/ui/controls/DialogParts.h"

#include <QAction>
#include <QMenu>

#include "gui/SlotGuard.h"

void AddListCommands(QMenu& menu, QObject& context, const std::vector<ListCommand>& commands)
{
    for (const ListCommand& command : commands) {
        QAction* item = menu.addAction(command.text);
        SetControlName(*item, command.id);
        item->setEnabled(command.enabled);
        QObject::connect(item, &QAction::triggered, &context,
                         [where = command.where, run = command.run] { RunGuarded(where, run); });
    }
}
