#pragma once
// "Quendra Service Controller": shows an information text and the state of the router's service,
// and restarts the service with its "Restart Service" button, following the change with a
// progress bar polled once a second. Errors of the service manager go into the status line,
// never into a message box. The configuration sheet runs it after saving router.xml:
//
//     CServiceControlDlg dialog(prompter, tr("The configuration was saved. ..."), this);
//     dialog.DoModal();

#include <memory>

#include <QDialog>
#include <QString>

#include "configurator/core/dialogs/ServiceControlDlgLogic.h"

class Prompter;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class CServiceControlDlg : public QDialog {
    Q_OBJECT
public:
    // The router's service through the machine's service manager.
    CServiceControlDlg(Prompter& prompter, const QString& information, QWidget* parent = nullptr);
    // Another service manager (tests).
    CServiceControlDlg(Prompter& prompter, const QString& information,
                       std::unique_ptr<Platform::ServiceManager> manager, QWidget* parent = nullptr);
    ~CServiceControlDlg() override;

    // Shows the dialog modally through the prompter (OnInitDialog first); its result.
    int DoModal();

    // The information text, the service's state and the buttons.
    void OnInitDialog();
    // "Restart Service".
    void OnRestart();
    // One poll of the timer.
    void OnTimer();

    // Escape and the window's close box end the dialog only while Close is usable: not in the
    // first seconds of a restart (so that it is not left half done by a stray key), and always
    // after ServiceControl::kCloseTicks polls, whatever the service does.
    void reject() override;

    const Telvane::ServiceControl& Control() const { return control_; }
    QTimer& Timer() { return *timer_; }

private:
    void Build();
    void Show();

    Prompter& prompter_;
    QString information_;
    Telvane::ServiceControl control_;

    QLabel* informationLabel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* restart_ = nullptr;
    QPushButton* close_ = nullptr;
    QTimer* timer_ = nullptr;
};
