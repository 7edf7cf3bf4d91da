#pragma once
// "Forward Settings": how forwarding sends (in parallel or one after another), how often and how
// long apart it tries, and the folder it spools into. OK refuses an empty wait time and stores the
// values into the configuration.

#include <QDialog>

class CEditEx;
class DcmConfiguration;
class Prompter;
class QCheckBox;

class ForwardSettingsDlg : public QDialog {
    Q_OBJECT
public:
    // configuration: the sheet's (not owned; it outlives the dialog).
    ForwardSettingsDlg(Prompter& prompter, DcmConfiguration& configuration, QWidget* parent = nullptr);

    // Shows the dialog modally through the prompter; QDialog::Accepted after a successful OK.
    int DoModal();

    void OnBrowse();
    void OnOK();

private:
    void OnInitDialog();

    Prompter& prompter_;
    DcmConfiguration& configuration_;

    QCheckBox* asynchron_;
    CEditEx* retries_;
    CEditEx* waitTime_;
    CEditEx* storeFolder_;
};
