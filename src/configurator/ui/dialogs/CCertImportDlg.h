#pragma once
// "Import trusted certificates": imports the chosen certificate files into the trusted
// certificate directory, one after the other, once. Each step shows as a numbered status line;
// the counter and the bar follow each file. While the import runs the dialog takes no input
// (input waits until it is done) and cannot be closed, but it keeps showing its progress.

#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

class Prompter;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class CCertImportDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCertImportDlg(Prompter& prompter, QWidget* parent = nullptr);

    // Set by the opener before DoModal: the target directory (an existing folder) and the files.
    std::string directory;
    std::vector<std::string> files;
    // The status lines, each ending with "\r\n".
    QString statusText;
    // Runs after each file. By default it waits 500 ms, keeping the display up to date and
    // holding input back; tests put a shorter or recording pause here.
    std::function<void()> pause;

    // Shows the dialog modally through the prompter (OnInitDialog first).
    int DoModal();
    // Shows the directory, the empty bar and "0/<count>".
    void OnInitDialog();
    // Imports every file; the Import button is disabled for good.
    void OnImport();
    bool Importing() const { return importing_; }

    // Waits, showing what changed and holding input back until the wait is over.
    static void WaitShowingProgress(int milliseconds);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Build();
    void AddStatusLine(const std::string& line);

    Prompter& prompter_;
    bool importing_ = false;
    QLineEdit* directory_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* counter_ = nullptr;
    QPlainTextEdit* status_ = nullptr;
    QPushButton* import_ = nullptr;
};
