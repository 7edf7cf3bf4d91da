#pragma once
// "Advanced TLS/SSL Settings": the router's own TLS settings (the configuration's "ssl"
// section): key, certificate and pass phrase, peer verification, random-seed files, the trusted
// certificate directory and files, and the cipher suites by their TLS names. OK stores into the
// configuration; Import stores first, then imports certificates into the trusted directory.
// The Diffie-Hellman parameter file is not shown and keeps its value.

#include <QDialog>
#include <QString>

class CCertImportDlg;
class CEditEx;
class DcmConfiguration;
class FileChooser;
class Prompter;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class CTLSDlg : public QDialog {
    Q_OBJECT
public:
    // configuration: the one the sheet owns (not owned; it outlives the dialog).
    CTLSDlg(Prompter& prompter, FileChooser& files, DcmConfiguration& configuration, QWidget* parent = nullptr);

    // Shows the dialog modally through the prompter (OnInitDialog first); its result.
    int DoModal();

    void OnInitDialog();
    // The configuration into the controls: the trusted files sorted, the cipher list sorted only
    // when it holds nothing but catalogue suites (Telvane::TlsSettingsForm).
    void Load();
    // The controls into the configuration.
    void Store();
    // Stores, makes sure the trusted directory exists, asks for certificate files and runs the
    // import dialog on them, then loads again.
    void OnImport();
    void OnOK();

private:
    void Build();
    void ChooseFile(QLineEdit& field, const QString& filter, const QString& suffix, bool mustExist);
    void OnBrowseTrustedDir();
    void OnAddTrustedFiles();
    void OnAddCipherSuite();
    static void DeleteCurrent(QListWidget& list);

    Prompter& prompter_;
    FileChooser& files_;
    DcmConfiguration& configuration_;

    CEditEx* privateKeyFile_ = nullptr;
    CEditEx* certificateFile_ = nullptr;
    CEditEx* password_ = nullptr;
    QComboBox* verification_ = nullptr;
    QLineEdit* readSeedFile_ = nullptr;
    QLineEdit* writeSeedFile_ = nullptr;
    QLineEdit* trustedDir_ = nullptr;
    QListWidget* trustedFiles_ = nullptr;
    QListWidget* cipherSuites_ = nullptr;
};
