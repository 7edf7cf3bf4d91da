/*
 * Holds one QSystemTrayIcon, created on the first Create and owned as this object's Qt child.
 * Later Create calls reuse it, Remove only hides it, and Remove and SetIcon do nothing before
 * Create.
 */
#include "monitor/ui/cTray.h"

#include <QMenu>
#include <QSystemTrayIcon>

cTray::cTray(QObject* parent) : QObject(parent)
{
}

cTray::~cTray() = default;

bool cTray::IsAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void cTray::Create(const QString& tip, const QIcon& icon, QMenu* menu)
{
    if (icon_ == nullptr)
        icon_ = new QSystemTrayIcon(this);
    icon_->setIcon(icon);
    // Only the first 63 characters of the tip are kept.
    icon_->setToolTip(tip.left(63));
    icon_->setContextMenu(menu);
    icon_->show();
}

void cTray::Remove()
{
    if (icon_ != nullptr)
        icon_->hide();
}

void cTray::SetIcon(const QIcon& icon)
{
    if (icon_ != nullptr)
        icon_->setIcon(icon);
}
