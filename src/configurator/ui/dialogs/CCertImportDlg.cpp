/*
 * Shows the target directory read-only, a progress bar, a file counter and a status log, with one
 * Import button. DoModal first runs OnInitDialog, which sizes the bar to the file count. OnImport
 * then hands the files and the directory to Telvane::RunCertificateImport, with callbacks that
 * append status lines, advance the counter and the bar after each file, and pause between files.
 * The importing_ flag stays set for the length of OnImport, and while it is set a second Import,
 * Escape and the close box do nothing.
 */
#include "configurator/ui/dialogs/CCertImportDlg.h"

#include <algorithm>
#include <climits>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "configurator/core/dialogs/CertImportDlgLogic.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "configurator/ui/controls/ControlNames.h"

CCertImportDlg::CCertImportDlg(Prompter& prompter, QWidget* parent)
    : QDialog(parent), pause([] { WaitShowingProgress(500); }), prompter_(prompter)
{
    Build();
}

void CCertImportDlg::Build()
{
    setWindowTitle(QStringLiteral("Import trusted certificates"));
    auto* layout = new QVBoxLayout(this);

    auto* target = new QGroupBox(QStringLiteral("Import directory"), this);
    auto* targetLayout = new QVBoxLayout(target);
    directory_ = new QLineEdit(target);
    SetControlName(*directory_, ControlNames::CertImport::kDirectory);
    directory_->setReadOnly(true);
    targetLayout->addWidget(directory_);
    layout->addWidget(target);

    auto* status = new QGroupBox(QStringLiteral("Status"), this);
    auto* statusLayout = new QVBoxLayout(status);
    progress_ = new QProgressBar(status);
    SetControlName(*progress_, ControlNames::CertImport::kProgress);
    progress_->setTextVisible(false);
    counter_ = new QLabel(QStringLiteral("0/0"), status);
    SetControlName(*counter_, ControlNames::CertImport::kCounter);
    counter_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_ = new QPlainTextEdit(status);
    SetControlName(*status_, ControlNames::CertImport::kStatus);
    status_->setReadOnly(true);
    status_->setLineWrapMode(QPlainTextEdit::NoWrap);
    statusLayout->addWidget(progress_);
    statusLayout->addWidget(counter_);
    statusLayout->addWidget(status_, 1);
    layout->addWidget(status, 1);

    auto* buttons = new QHBoxLayout;
    import_ = new QPushButton(QStringLiteral("Import"), this);
    SetControlName(*import_, ControlNames::CertImport::kImport);
    import_->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(import_);
    layout->addLayout(buttons);

    connect(import_, &QPushButton::clicked, this, GuardedSlot("CCertImportDlg::OnImport", [this] { OnImport(); }));
    resize(640, 420);
}

int CCertImportDlg::DoModal()
{
    OnInitDialog();
    return prompter_.Exec(*this);
}

void CCertImportDlg::OnInitDialog()
{
    directory_->setText(QString::fromStdString(directory));
    // The count is clamped to INT_MAX because QProgressBar takes an int. With no files the range
    // is 0 to 0.
    progress_->setRange(0, static_cast<int>(std::min<std::size_t>(files.size(), INT_MAX)));
    progress_->setValue(0);
    counter_->setText(QString::fromStdString(Telvane::InitialImportCounter(files.size())));
}

void CCertImportDlg::OnImport()
{
    // Returns at once when an import is already running, so the files are never imported twice
    // over each other.
    if (importing_)
        return;
    importing_ = true;
    import_->setEnabled(false);
    // Done clears importing_ whenever OnImport returns, even when the import throws, so the dialog
    // can be closed afterwards. The button stays disabled.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{importing_};

    Telvane::ImportProgress progress;
    progress.statusLine = [this](const std::string& line) { AddStatusLine(line); };
    progress.fileDone = [this](int number, const std::string& counter) {
        counter_->setText(QString::fromStdString(counter));
        progress_->setValue(number);
        // Paint what this file changed before the next one (input stays held back).
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // An empty pause skips the wait between files.
    progress.pause = [this] {
        if (pause)
            pause();
    };
    Telvane::RunCertificateImport(files, directory, progress);
}

void CCertImportDlg::AddStatusLine(const std::string& line)
{
    const QString text = QString::fromStdString(line);
    statusText += text + QStringLiteral("\r\n");
    status_->appendPlainText(text);
    // Scrolls to the bottom so the newest line stays visible.
    status_->verticalScrollBar()->setValue(status_->verticalScrollBar()->maximum());
}

void CCertImportDlg::WaitShowingProgress(int milliseconds)
{
    // A local event loop that quits on the timer. ExcludeUserInputEvents lets paint and timer
    // events through, while clicks and keys wait until the loop ends.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void CCertImportDlg::reject()
{
    // Escape reaches reject, and while an import runs it is ignored.
    if (!importing_)
        QDialog::reject();
}

void CCertImportDlg::closeEvent(QCloseEvent* event)
{
    RunGuarded("CCertImportDlg::closeEvent", [&] {
        if (importing_)
            event->ignore();
        else
            QDialog::closeEvent(event);
    });
}
