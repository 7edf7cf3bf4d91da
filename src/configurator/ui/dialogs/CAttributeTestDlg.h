#pragma once
// "Test attribute rules": loads a DICOM file, shows its dataset element by element, runs the
// configuration's attribute rules on it as if one configured modality had sent it to another,
// and marks in the same list what the rules changed. Nothing in the configuration changes.
//
// The Attributes page opens it on the sheet's configuration:
//   CAttributeTestDlg(prompter, fileChooser, &configuration, this).DoModal();

#include <QDialog>

class CDcmListCtrl;
class CEditEx;
class DcmConfiguration;
class FileChooser;
class Prompter;
class QComboBox;
class QKeyEvent;
class QPushButton;

class CAttributeTestDlg : public QDialog {
    Q_OBJECT
public:
    // config may be null (Run then says it cannot reach it); it is not owned.
    CAttributeTestDlg(Prompter& prompter, FileChooser& fileChooser, DcmConfiguration* config,
                      QWidget* parent = nullptr);

    // Shows the dialog modally through the prompter (OnInitDialog first); its result.
    int DoModal();

    // Fills both lists with the modalities' aliases, sorted, and sets up the dataset list.
    void OnInitDialog();
    // "...": chooses a file and shows its dataset; a file that cannot be loaded gives an error
    // box and empties the path field (the rows stay).
    void OnBrowse();
    // "Run": the checks, the rules on a fresh load of the file, the comparison; the first
    // failure in an error box.
    void OnRun();

protected:
    // Enter ends the dialog, as Escape and the close box do.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Build();
    void ShowError(const std::string& text);

    Prompter& prompter_;
    FileChooser& fileChooser_;
    DcmConfiguration* config_;

    CEditEx* path_ = nullptr;
    QPushButton* browse_ = nullptr;
    QComboBox* sender_ = nullptr;
    QComboBox* receiver_ = nullptr;
    CDcmListCtrl* list_ = nullptr;
    QPushButton* run_ = nullptr;
};
