/*
 * Applies a ControlName by setting its name as the object name; the id goes unused.
 */
#include "gui/ControlName.h"

#include <QObject>
#include <QString>

void SetControlName(QObject& object, ControlName control)
{
    object.setObjectName(QString::fromLatin1(control.name));
}
