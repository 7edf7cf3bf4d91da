/*
 * Runs the generation step. Next starts the WizardWorker on another thread with the sheet's
 * settings and run files, and keeps the page while it runs. The worker's progress callback queues
 * each report onto the page's thread. There reports_ buffers them, and TakeNextReport shows one
 * report per reportPause and advances the bar. The closing report leads to Closed, which joins the
 * worker and then either stays with the collected errors or sets done_ and calls next(), whose
 * Next then returns true.
 */
#include "configurator/ui/wizard/CWizardPage6.h"

#include <utility>

#include <QFontInfo>
#include <QMetaObject>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "configurator/ui/controls/CFontStatic.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"
#include "configurator/ui/wizard/CWizardSheet.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"

using namespace Telvane;

CWizardPage6::CWizardPage6(CWizardSheet& sheet) : CWizardPageBase(sheet, ControlNames::Wizard::kCreatePage)
{
    setTitle(QStringLiteral("Step 5 - Create Configuration File(s)"));
    setSubTitle(QStringLiteral("Create configuration files based on the settings you made"));
    progress_ = Named<QProgressBar>(ControlNames::Wizard::kProgress, this);
    // The range is 1 to 5 and advances one step per report; the bar stops at 5 however many
    // reports arrive.
    progress_->setRange(1, 5);
    progress_->setValue(1);
    progress_->setTextVisible(false);
    status_ = Named<CFontStatic>(ControlNames::Wizard::kStatus, this);
    status_->SetFontStyle(font().family(), QFontInfo(font()).pixelSize(), palette().color(QPalette::WindowText), 0);
    status_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(progress_);
    layout->addWidget(status_);
    layout->addStretch();
}

CWizardPage6::~CWizardPage6()
{
    // Joining here keeps the worker from outliving the page that its queued reports call into.
    StopWorker();
}

void CWizardPage6::StopWorker()
{
    worker_.Join();
}

void CWizardPage6::OnSetActive()
{
    // Coming back to this page clears done_, so the next press of Next runs the generation again.
    done_ = false;
    // Which existing files the run replaces, and where their copies go.
    const std::string notice = ReplacedFilesNotice(sheet_.Settings(), sheet_.RunFiles());
    status_->setText(QString::fromLatin1(kReadyText) +
                     (notice.empty() ? QString() : "\n\n" + QString::fromStdString(notice)));
    // The buttons stay as step 4 left them.
    sheet_.setWindowTitle(QString::fromStdString(kWizardTitle));
}

bool CWizardPage6::OnWizardNext()
{
    // done_ is set by Closed just before it calls next(), so that call advances without starting a
    // second run.
    if (done_)
        return true;
    // A Next during a run is refused.
    if (running_)
        return false;
    reports_.clear();
    errors_.clear();
    failed_ = false;
    progress_->setValue(progress_->minimum());
    running_ = true;
    // Busy disables every button and blocks closing until Closed, or a failed start, clears it.
    sheet_.SetBusy(true);
    std::string error;
    const bool started = worker_.Start(
        sheet_.Settings(), sheet_.RunFiles(),
        [this](const WizardProgress& progress) {
            // The callback runs on the worker thread. The queued call carries a copy of progress
            // and runs OnProgress on the page's thread, so widgets are touched only there.
            QMetaObject::invokeMethod(
                this, [this, progress] { RunGuarded("wizard progress", [&] { OnProgress(progress); }); },
                Qt::QueuedConnection);
        },
        sheet_.workerPause, error);
    if (!started) {
        running_ = false;
        sheet_.SetBusy(false);
        sheet_.GetPrompter().Message(this, Prompter::Icon::Critical, kTelvane, QString::fromLatin1(kNoThreadMessage));
        status_->setText(QString::fromLatin1(kNoThreadMessage));
        // After a failed start, Back and Next are offered again so the run can be retried or the
        // step left.
        sheet_.SetWizardButtons(kWizardBack | kWizardNext);
    }
    // Always false: the page advances only through Closed's call to next().
    return false;
}

void CWizardPage6::OnProgress(const WizardProgress& progress)
{
    reports_.push_back(progress);
    // If a report is already being shown, this one waits in reports_ for its turn.
    if (!taking_)
        TakeNextReport();
}

// One report at a time, with a pause after each, so that every step can be read.
void CWizardPage6::TakeNextReport()
{
    if (reports_.empty()) {
        taking_ = false;
        return;
    }
    taking_ = true;
    const WizardProgress progress = std::move(reports_.front());
    reports_.pop_front();
    // The bar moves one step per report up to its maximum; for example, a sixth or seventh report
    // leaves it at 5.
    if (progress_->value() < progress_->maximum())
        progress_->setValue(progress_->value() + 1);
    status_->setText(QString::fromStdString(progress.text));
    if (IsFailedProgress(progress.code)) {
        failed_ = true;
        // Each failed report's text becomes one line of errors_, which Closed shows.
        errors_ += progress.text + "\n";
    }
    if (IsClosingProgress(progress.code)) {
        // The closing report is shown for one pause like the others before Closed runs; reports
        // still queued after it are dropped by Closed.
        QTimer::singleShot(sheet_.reportPause, this, GuardedSlot("wizard closed", [this] {
                               taking_ = false;
                               Closed();
                           }));
        return;
    }
    QTimer::singleShot(sheet_.reportPause, this, GuardedSlot("wizard report", [this] { TakeNextReport(); }));
}

void CWizardPage6::Closed()
{
    worker_.Join();
    running_ = false;
    reports_.clear();
    sheet_.SetBusy(false);
    if (failed_) {
        // The files are not all written: stay here, say what failed, and let the user go back.
        status_->setText(QString::fromStdString(errors_ + "The configuration was not created completely."));
        sheet_.SetWizardButtons(kWizardBack | kWizardNext);
        return;
    }
    // done_ must be set before next(), because next() calls validatePage and so OnWizardNext
    // again.
    done_ = true;
    sheet_.next();
}
