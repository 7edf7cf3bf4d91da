/*
 * Keeps the options in QSettings, opening a fresh QSettings for each read and write.
 */
#include "monitor/ui/QtSettingsStore.h"

#include <QSettings>

std::optional<std::int32_t> QtSettingsStore::ReadInt(const std::string& name)
{
    const QSettings settings(QStringLiteral("VUDOR Azodor"), QStringLiteral("Ombrel"));
    const QVariant value = settings.value(QString::fromStdString(name));
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    // Reading through text accepts values stored as strings as well as numbers and ignores
    // surrounding blanks; for example, " 250 " reads as 250 and "abc" as nothing.
    const int number = value.toString().trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

void QtSettingsStore::WriteInt(const std::string& name, std::int32_t value)
{
    QSettings settings(QStringLiteral("VUDOR Azodor"), QStringLiteral("Ombrel"));
    settings.setValue(QString::fromStdString(name), value);
}
