#pragma once
// "DICOM Echo": sends a C-ECHO to a configured modality, with the router's AE title or with the
// AE title of another modality from the host list as calling title, warns when the router's
// access list would refuse that modality, and shows the echo's report lines.

#include <memory>
#include <string>

#include <QDialog>
#include <QString>

class DcmEntities;
struct DcmEntity;
class Prompter;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace Telvane {
class DcmEchoTest;
}

class CEchoDlg : public QDialog {
    Q_OBJECT
public:
    // modalities: the configuration's entities (host list and access check); the caller sets
    // the five values below before DoModal.
    CEchoDlg(Prompter& prompter, const DcmEntities& modalities, QWidget* parent = nullptr);
    // Preset to one modality: its AE title, host and port as the remote side, the router's AE
    // title as the local one, calling choice 0.
    CEchoDlg(Prompter& prompter, const DcmEntities& modalities, const DcmEntity& remote,
             const std::string& routerAETitle, QWidget* parent = nullptr);
    ~CEchoDlg() override;

    // Shows the dialog modally through the prompter (OnInitDialog first); its result.
    int DoModal();

    QString remoteAETitle;
    QString address;
    int port = 104;
    int callingChoice = 0; // 0 "Use router AE title", 1 "Use AE title from host list"
    QString localAETitle;

    // Loads the values into the controls, fills the host list (entity order, nothing selected)
    // and creates the echo test.
    void OnInitDialog();
    // The host list is enabled exactly while "Use AE title from host list" is chosen.
    void OnCallingChoice();
    // Reads the controls, writes the access warning when there is one, and runs the echo; its
    // report lines follow once control returns to the event loop.
    void OnSendEcho();
    // One report line from the echo.
    void OnEchoReport(const QString& line);
    // Adds text and a line end at the end of the report box and shows the end.
    void AppendOutput(const QString& text);

private:
    void Build();
    void CreateEchoTest();

    Prompter& prompter_;
    const DcmEntities& modalities_;
    std::unique_ptr<Telvane::DcmEchoTest> echoTest_;

    QLineEdit* remoteEdit_ = nullptr;
    QLineEdit* addressEdit_ = nullptr;
    QLineEdit* portEdit_ = nullptr;
    QRadioButton* routerChoice_ = nullptr;
    QRadioButton* hostListChoice_ = nullptr;
    QLineEdit* localEdit_ = nullptr;
    QComboBox* hostList_ = nullptr;
    QPlainTextEdit* report_ = nullptr;
    QPushButton* send_ = nullptr;
    QPushButton* close_ = nullptr;
};
