#pragma once
// The start dialog "Telvane": two picture buttons, "Wizard" (the configuration wizard, back to
// this dialog afterwards) and "Manually" (the configuration sheet; the program ends when it
// closes).

#include <QDialog>

#include "configurator/ui/pages/CConfiguratorPage.h"

class QLabel;
class QToolButton;

class CStartDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStartDlg(PageServices services, QWidget* parent = nullptr);

    // Shows the dialog modally through the prompter; its result.
    int DoModal();
    void OnWizard();
    void OnManual();

private:
    PageServices services_;
    QToolButton* wizard_ = nullptr;
    QToolButton* manual_ = nullptr;
    QLabel* picture_ = nullptr;
};
