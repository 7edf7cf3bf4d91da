/*
 * These are the page base's sheet hooks, and each one reaches the virtual handlers only while a
 * configuration is set.
 */
#include "configurator/ui/pages/CConfiguratorPage.h"

CConfiguratorPage::CConfiguratorPage(const QString& caption, PageServices services, QWidget* parent)
    : QWidget(parent), caption_(caption), services_(services)
{
}

void CConfiguratorPage::enter()
{
    // The page is marked shown even when no configuration is set yet.
    shown_ = true;
    if (configuration_ != nullptr) {
        OnSetActive();
    }
}

void CConfiguratorPage::reload()
{
    if (configuration_ != nullptr) {
        OnSetActive();
    }
}

bool CConfiguratorPage::leave()
{
    if (configuration_ == nullptr) {
        return true;
    }
    return OnKillActive();
}
