#pragma once
// "Add/Edit AE mapping entry": one entry of the AE title mapping, an incoming (calling) AE title
// chosen from the configured modalities and the outgoing title it is mapped to. The rules live
// in dialogs/MappingDlgLogic.h; the dialog changes nothing in the configuration, the page stores the
// entry after OK.

#include <QDialog>
#include <QString>

class CEditEx;
class DcmConfiguration;
class Prompter;
class QComboBox;

class CMappingDlg : public QDialog {
    Q_OBJECT
public:
    CMappingDlg(Prompter& prompter, const DcmConfiguration& configuration, QWidget* parent = nullptr);

    // Presets before DoModal: an incoming preset means editing that entry (all modalities are
    // offered and it is selected); without one the dialog adds (mapped titles left out).
    void SetIncoming(const QString& incoming) { incoming_ = incoming; }
    void SetOutgoing(const QString& outgoing) { outgoing_ = outgoing; }
    // The chosen titles, after DoModal returned QDialog::Accepted.
    const QString& GetIncoming() const { return incoming_; }
    const QString& GetOutgoing() const { return outgoing_; }

    // Shows the dialog modally through the prompter (OnInitDialog first); its result.
    int DoModal();
    // Fills the list and applies the presets.
    void OnInitDialog();
    // Checks in order; the first failure is shown and the dialog stays open. Otherwise keeps the
    // titles and closes with Accepted.
    void OnOK();

private:
    Prompter& prompter_;
    const DcmConfiguration& configuration_;
    QString incoming_;
    QString outgoing_;
    QString presetIncoming_; // the entry edited (empty when adding)

    QComboBox* incomingList_ = nullptr;
    CEditEx* outgoingField_ = nullptr;
};
