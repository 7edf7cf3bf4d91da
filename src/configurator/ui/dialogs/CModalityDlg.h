#pragma once
// "Add/Edit a modality": edits one modality record (name, AE title, host name or IP address,
// port, preferred transfer syntax, conversion flags and the TLS settings towards that peer).
// The rules live in Telvane::ModalityForm; this class only binds the controls to them.
//
// Use: construct over the entity list that new names and AE titles must not clash with, set
// `entity` to the record to edit (leave the defaults to add one: an empty alias means "add"),
// DoModal(), and read `entity` back when it returned QDialog::Accepted. The dialog changes
// nothing else; the caller puts the record into its list.

#include <QDialog>
#include <QString>

#include "configurator/core/dialogs/ModalityDlgLogic.h"
#include "Dicom/config/DcmEntities.h"

class CEditEx;
class FileChooser;
class Prompter;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class CModalityDlg : public QDialog {
    Q_OBJECT
public:
    // entities: the list checked for duplicates (the sheet's configured modalities, or a list of
    // the wizard); not owned, it must outlive the dialog and is never changed by it.
    CModalityDlg(Prompter& prompter, FileChooser& files, const DcmEntityList& entities, QWidget* parent = nullptr);

    // Shows the dialog modally through the prompter (OnInitDialog first); its result.
    int DoModal();

    // The record being edited: read by OnInitDialog, written by OnOK when every check passed.
    DcmEntity entity;
    // The configuration's access list, when the edit belongs to the sheet (not owned, never
    // changed here): OK then asks before a new AE title takes over an access entry left from an
    // earlier modality (Telvane::StaleAccessQuestion); No keeps the dialog open.
    const DcmAccessList* access = nullptr;
    // The wizard's other network (not owned): its names are refused too.
    const DcmEntityList* otherNetwork = nullptr;

    // Loads the record into the controls and applies the enabling rules.
    void OnInitDialog();
    // The controls as the core sees them.
    Telvane::ModalityForm ReadForm() const;
    // Enables the controls by the current choices.
    void UpdateEnabling();
    // Pings the host of the chosen address field, or says why it cannot.
    void OnPing();
    // Checks in order; the first failure is shown and the dialog stays open. Otherwise stores
    // into `entity` and closes with Accepted.
    void OnOK();

private:
    void Build();
    void ChooseFile(CEditEx& field, const QString& filter);
    void ShowMessage(const std::string& text);

    Prompter& prompter_;
    FileChooser& files_;
    const DcmEntityList& entities_;

    CEditEx* name_ = nullptr;
    CEditEx* aeTitle_ = nullptr;
    QRadioButton* hostChoice_ = nullptr;
    CEditEx* hostName_ = nullptr;
    QRadioButton* ipChoice_ = nullptr;
    CEditEx* ipAddress_ = nullptr;
    CEditEx* port_ = nullptr;
    QCheckBox* conversion_ = nullptr;
    QLabel* syntaxLabel_ = nullptr;
    QComboBox* syntax_ = nullptr;
    QCheckBox* deflated_ = nullptr;
    QCheckBox* secure_ = nullptr;
    QCheckBox* anonymous_ = nullptr;
    CEditEx* privateKeyFile_ = nullptr;
    QPushButton* browseKey_ = nullptr;
    CEditEx* certificateFile_ = nullptr;
    QPushButton* browseCertificate_ = nullptr;
    CEditEx* password_ = nullptr;
    QComboBox* verification_ = nullptr;
};
