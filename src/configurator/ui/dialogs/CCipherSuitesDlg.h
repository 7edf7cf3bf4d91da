#pragma once
// "Add cipher suite": picks one catalogue suite that the TLS settings dialog's cipher list does
// not hold yet, shows its description, and adds it to that list on OK. Suites that the OpenSSL
// library of this installation does not offer are greyed and say so.

#include <QDialog>

class Prompter;
class QComboBox;
class QLabel;
class QListWidget;

class CCipherSuitesDlg : public QDialog {
    Q_OBJECT
public:
    // target: the cipher list of the TLS settings dialog (not owned; it outlives this dialog).
    CCipherSuitesDlg(Prompter& prompter, QListWidget& target, QWidget* parent = nullptr);

    // Shows the dialog modally through the prompter (OnInitDialog first); its result.
    int DoModal();

    // Fills the suite list with the catalogue suites not in the target list, selects the first
    // and shows its description.
    void OnInitDialog();
    // Shows the description of the selected suite; with no selection the texts stay.
    void OnSelChange();
    // Adds the selected suite (if any) to the target list, at its sorted place when the list
    // holds only catalogue suites, else at its end (Telvane::IsSortableCipherList); closes.
    void OnOK();

private:
    void Build();

    Prompter& prompter_;
    QListWidget& target_;
    QComboBox* suites_ = nullptr;
    QLabel* keyExchange_ = nullptr;
    QLabel* encryption_ = nullptr;
    QLabel* secureHash_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* availability_ = nullptr;
};
