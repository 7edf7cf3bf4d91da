#pragma once
// The monitor's icon in the notification area.

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

class cTray : public QObject {
    Q_OBJECT
public:
    explicit cTray(QObject* parent = nullptr);
    ~cTray() override;

    // True when the desktop has a notification area to show the icon in.
    virtual bool IsAvailable() const;
    // Adds the icon with its tip and context menu (the menu is not owned).
    void Create(const QString& tip, const QIcon& icon, QMenu* menu);
    // Takes the icon out of the notification area.
    void Remove();
    void SetIcon(const QIcon& icon);
    // The icon itself (null before Create); its activated() signal reports the clicks.
    QSystemTrayIcon* Icon() const { return icon_; }

private:
    QSystemTrayIcon* icon_ = nullptr;
};
