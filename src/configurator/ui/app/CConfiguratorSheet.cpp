/*
 * Runs the configurator's main dialog: a tab widget whose pages edit one DcmConfiguration loaded
 * at construction, with OK, Exit, About and Help buttons below it. The tab bar and the tab widget
 * send page changes made by mouse click or arrow and Ctrl key through a gate that asks the current
 * page's leave(), and each change that happens calls the new page's enter(). Construction loads
 * the file, starts logging from its settings, reports problems and builds the pages; DoModal runs
 * OnInitDialog before the dialog is shown, which enters the first page. OnOK hands all pages to
 * SaveAndExit and acts on its outcome.
 */
#include "configurator/ui/app/CConfiguratorSheet.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "common/AppFolders.h"
#include "configurator/ui/pages/CConfiguratorPageAEMapping.h"
#include "configurator/ui/pages/CConfiguratorPageAccess.h"
#include "configurator/ui/pages/CConfiguratorPageAttributes.h"
#include "configurator/ui/pages/CConfiguratorPageEntities.h"
#include "configurator/ui/pages/CConfiguratorPageForward.h"
#include "configurator/ui/pages/CConfiguratorPageCodecSettings.h"
#include "configurator/ui/pages/CConfiguratorPageGeneral.h"
#include "configurator/ui/pages/CConfiguratorPagePlugins.h"
#include "configurator/ui/dialogs/CServiceControlDlg.h"
#include "configurator/ui/app/ConfiguratorLogging.h"
#include "configurator/ui/controls/DialogParts.h"
#include "gui/Launcher.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "configurator/ui/controls/TelvanePictures.h"
#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/log/DcmLog.h"
#include "configurator/ui/controls/ControlNames.h"

// ---------------------------------------------------------------------------------------------
// Tab bar and tab widget that ask before the page changes

bool CSheetTabBar::RequestIndex(int index)
{
    // Refuses tabs that are out of range or disabled, accepts the current tab without asking, and
    // otherwise asks the gate with the target index. The result is read back from the bar after
    // setCurrentIndex rather than assumed.
    if (index < 0 || index >= count() || !isTabEnabled(index))
        return false;
    if (index == currentIndex())
        return true;
    if (gate_ && !gate_(index))
        return false;
    setCurrentIndex(index);
    return currentIndex() == index;
}

// Walks from the current tab by step, skipping disabled tabs, at most count() moves. Without wrap
// it stops at either end with -1. With wrap, 4 tabs, current 3 and step 1 give 0, and when no
// other tab is enabled the walk comes back to the current one.
int CSheetTabBar::Neighbour(int step, bool wrap) const
{
    const int n = count();
    int index = currentIndex();
    for (int tried = 0; tried < n; ++tried) {
        index += step;
        if (index < 0 || index >= n) {
            if (!wrap)
                return -1;
            index = (index + n) % n;
        }
        if (isTabEnabled(index))
            return index;
    }
    return -1;
}

void CSheetTabBar::mousePressEvent(QMouseEvent* event)
{
    bool refused = false;
    // Only a left click on another enabled tab asks the gate. A refused click is accepted and
    // never reaches QTabBar, so the page stays; an allowed click goes on to QTabBar, which changes
    // the tab without asking the gate again.
    RunGuarded("CSheetTabBar::mousePressEvent", [&] {
        if (event->button() != Qt::LeftButton)
            return;
        const int index = tabAt(event->position().toPoint());
        if (index >= 0 && index != currentIndex() && isTabEnabled(index) && gate_ && !gate_(index))
            refused = true;
    });
    if (refused) {
        event->accept();
        return;
    }
    QTabBar::mousePressEvent(event);
}

void CSheetTabBar::keyPressEvent(QKeyEvent* event)
{
    int step = 0;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Up)
        step = -1;
    else if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Down)
        step = 1;
    if (step == 0) {
        QTabBar::keyPressEvent(event);
        return;
    }
    // Arrow keys are taken away from QTabBar and go through RequestIndex, so leaving the page is
    // asked for; they do not wrap at either end.
    event->accept();
    RunGuarded("CSheetTabBar::keyPressEvent", [&] {
        const int index = Neighbour(step, false);
        if (index >= 0)
            RequestIndex(index);
    });
}

void CSheetTabBar::wheelEvent(QWheelEvent* event)
{
    // The wheel does not turn the pages: a page is left only on purpose.
    event->ignore();
}

CSheetTabWidget::CSheetTabWidget(QWidget* parent) : QTabWidget(parent), bar_(new CSheetTabBar(this))
{
    // setTabBar has to come before any tab is added; bar_ is kept so keyboard moves can reach
    // RequestIndex.
    setTabBar(bar_);
}

void CSheetTabWidget::keyPressEvent(QKeyEvent* event)
{
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    int step = 0;
    if (control && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_PageDown))
        step = 1;
    else if (control && (event->key() == Qt::Key_Backtab || event->key() == Qt::Key_PageUp))
        step = -1;
    // With fewer than two tabs, Ctrl+Tab and the other page keys go on to QTabWidget unchanged.
    if (step == 0 || count() < 2) {
        QTabWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    RunGuarded("CSheetTabWidget::keyPressEvent", [&] {
        const int n = count();
        // Walks with wrap, skipping disabled tabs, and stops on coming back to the current one:
        // with 3 tabs, current 2 and step 1, the first try is 0. Only the first enabled tab is
        // requested; if the gate refuses it, the move ends there.
        for (int index = (currentIndex() + step + n) % n; index != currentIndex(); index = (index + step + n) % n) {
            if (isTabEnabled(index)) {
                bar_->RequestIndex(index);
                return;
            }
        }
    });
}

// ---------------------------------------------------------------------------------------------
// About box

CSheetAboutDlg::CSheetAboutDlg(QWidget* parent) : CAboutBox(SheetAboutPicture(), parent)
{
}

// ---------------------------------------------------------------------------------------------
// The sheet

// The sheet's own lines in the program's log.
class CConfiguratorSheet::Log : public Telvane::SheetLog {
public:
    explicit Log(Dicom::DcmLog* log) : log_(log) {}
    void Debug(const std::string& message) override
    {
        // A null log drops every line, so the sheet works on without a log.
        if (log_ != nullptr)
            log_->debug(message);
    }
    void Warn(const std::string& message) override
    {
        if (log_ != nullptr)
            log_->warning(message);
    }
    void Error(const std::string& message) override
    {
        if (log_ != nullptr)
            log_->error(message);
    }

private:
    Dicom::DcmLog* log_;
};

// configuration_ exists before Initialize, which loads the file into it and hands it to every
// page.
CConfiguratorSheet::CConfiguratorSheet(const QString& caption, PageServices services, QWidget* parent, int startPage)
    : QDialog(parent), services_(services), configuration_(std::make_unique<DcmConfiguration>())
{
    setWindowTitle(caption);
    setWindowIcon(TelvaneIcon());
    Initialize(startPage);
}

// The log first, as the pages keep only a pointer to it.
CConfiguratorSheet::~CConfiguratorSheet()
{
    log_.reset();
    dcmLog_.reset();
}

Dicom::DcmLog* CConfiguratorSheet::GetLog() const
{
    return dcmLog_.get();
}

void CConfiguratorSheet::Initialize(int startPage)
{
    // Loading comes first, as InitLogging takes its settings from the loaded configuration; the
    // folder error is therefore shown in a box before logging starts.
    loaded_ = Telvane::LoadConfiguration(*configuration_, [] { return GetConfigurationFile(); });
    if (!loaded_.folderError.empty())
        ShowError(QString::fromStdString(loaded_.folderError));
    InitLogging();
    // LogLoadResult writes through log_, so it has to follow InitLogging.
    Telvane::LogLoadResult(loaded_, *log_);
    // A file that is there but could not be read is named with the reason: the sheet shows the
    // defaults, and a save would replace the operator's file.
    if (loaded_.Unreadable())
        ShowError(QString::fromStdString(Telvane::UnreadableFileMessage(loaded_)));
    // Modalities the reader dropped are not on any page, and a save leaves them out of the file:
    // they are named before anything can be saved.
    if (const std::string dropped = Telvane::DroppedEntitiesMessage(loaded_); !dropped.empty())
        services_.prompter.Message(this, Prompter::Icon::Warning, kTelvane, QString::fromStdString(dropped));

    tabs_ = new CSheetTabWidget(this);
    SetControlName(*tabs_, ControlNames::Sheet::kTabs);
    CreatePages();
    // Every page gets the same configuration, and the tab order is the order of pages_.
    for (CConfiguratorPage* page : pages_) {
        page->SetConfiguration(configuration_.get());
        tabs_->addTab(page, page->Caption());
    }
    // With 8 pages, a start page of 20 becomes 7 and one of -3 becomes 0.
    startPage_ = std::clamp(startPage, 0, static_cast<int>(pages_.size()) - 1);
    // The target index is not looked at: any change is allowed only when the current page's
    // leave() agrees, and before any page is current every change passes.
    tabs_->Bar().SetGate([this](int) {
        const int current = GetActiveIndex();
        return current < 0 || pages_[static_cast<std::size_t>(current)]->leave();
    });
    // Changes that passed the gate, or came from setCurrentIndex, arrive here and enter the new
    // page.
    connect(tabs_, &QTabWidget::currentChanged, this,
            GuardedSlot("CConfiguratorSheet::OnPageChanged", [this](int index) { OnPageChanged(index); }));

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    SetControlName(*ok_, ControlNames::Sheet::kSave);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlName(*cancel_, ControlNames::Sheet::kExit);
    about_ = new QPushButton(QStringLiteral("About"), this);
    SetControlName(*about_, ControlNames::Sheet::kAbout);
    help_ = new QPushButton(QStringLiteral("Help"), this);
    SetControlName(*help_, ControlNames::Sheet::kHelp);
    // No button becomes default when it gets focus, so Enter keeps triggering OK.
    for (QPushButton* button : {ok_, cancel_, about_, help_})
        button->setAutoDefault(false);
    ok_->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addWidget(about_);
    buttons->addSpacing(5);
    buttons->addWidget(help_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addSpacing(8);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, GuardedSlot("CConfiguratorSheet::OnOK", [this] { OnOK(); }));
    connect(cancel_, &QPushButton::clicked, this,
            GuardedSlot("CConfiguratorSheet::QueryClose", [this] { QueryClose(); }));
    connect(about_, &QPushButton::clicked, this, GuardedSlot("CConfiguratorSheet::OnAbout", [this] { OnAbout(); }));
    connect(help_, &QPushButton::clicked, this, GuardedSlot("CConfiguratorSheet::OnHelp", [this] { OnHelp(); }));
    // About and Help stay hidden until OnInitDialog has given all four buttons their width.
    about_->hide();
    help_->hide();
}

// The pages in tab order, one line each (the Plugins page logs through the sheet's log).
void CConfiguratorSheet::CreatePages()
{
    // This order fixes the tab indexes that startPage and a failed check's page refer to. dcmLog_
    // already exists here, as Initialize runs InitLogging before CreatePages.
    pages_.push_back(new CConfiguratorPageGeneral(services_));
    pages_.push_back(new CConfiguratorPageCodecSettings(services_));
    pages_.push_back(new CConfiguratorPageEntities(services_));
    pages_.push_back(new CConfiguratorPageAccess(services_));
    pages_.push_back(new CConfiguratorPageForward(services_));
    pages_.push_back(new CConfiguratorPageAEMapping(services_));
    pages_.push_back(new CConfiguratorPageAttributes(services_));
    pages_.push_back(new CConfiguratorPagePlugins(services_, dcmLog_.get()));
}

// config.log from the log settings just read; a log folder that cannot be made has its one box
// and the program goes on without a file log.
void CConfiguratorSheet::InitLogging()
{
    // The leading :: picks the free function, which this member's own name would hide; Log accepts
    // a null dcmLog_.
    dcmLog_ = ::InitLogging(services_.prompter, this, configuration_.get());
    log_ = std::make_unique<Log>(dcmLog_.get());
}

void CConfiguratorSheet::OnInitDialog()
{
    setWindowIcon(TelvaneIcon());
    ok_->setText(QStringLiteral("Save and Exit"));
    cancel_->setText(QStringLiteral("Exit"));
    // About and Help as wide as "Save and Exit"; About flush with the tab control's left edge,
    // Help 5 pixels to its right (the layout's margin and spacing).
    const int width = std::max({ok_->sizeHint().width(), cancel_->sizeHint().width(), about_->sizeHint().width(),
                                help_->sizeHint().width(), 110});
    for (QPushButton* button : {ok_, cancel_, about_, help_})
        button->setFixedWidth(width);
    about_->show();
    help_->show();
    // Wide enough for every tab caption.
    resize(std::max(tabs_->tabBar()->sizeHint().width() + 40, 720), 560);

    {
        // Signals are blocked so OnPageChanged does not enter the start page as well; it is
        // entered once below, and activePage_ is set so that a later signal for the same index is
        // ignored.
        const QSignalBlocker blocker(tabs_);
        tabs_->setCurrentIndex(startPage_);
    }
    activePage_ = startPage_;
    pages_[static_cast<std::size_t>(startPage_)]->enter();
    // From here on, closing the sheet asks for confirmation.
    initialised_ = true;
}

int CConfiguratorSheet::DoModal()
{
    // OnInitDialog has to run before Exec: it labels and shows the buttons and selects and enters
    // the start page.
    OnInitDialog();
    return services_.prompter.Exec(*this);
}

int CConfiguratorSheet::GetActiveIndex() const
{
    return tabs_->currentIndex();
}

bool CConfiguratorSheet::SetActivePage(int index)
{
    // Goes through RequestIndex, so the current page may refuse to be left.
    return tabs_->Bar().RequestIndex(index);
}

void CConfiguratorSheet::OnPageChanged(int index)
{
    // Skips the page that is already entered, since OnInitDialog sets activePage_ without a
    // signal.
    if (index < 0 || index == activePage_)
        return;
    activePage_ = index;
    pages_[static_cast<std::size_t>(index)]->enter();
}

void CConfiguratorSheet::ShowError(const QString& text)
{
    services_.prompter.Message(this, Prompter::Icon::Critical, kTelvane, text);
}

void CConfiguratorSheet::OnOK()
{
    // SaveAndExit takes the pages as SheetPage pointers; only the pointers are copied into the
    // vector.
    std::vector<SheetPage*> pages(pages_.begin(), pages_.end());
    const Telvane::SaveOutcome outcome = Telvane::SaveAndExit(
        *configuration_, pages, GetActiveIndex(), [] { return GetConfigurationFile(); }, *log_,
        [this] { return ConfirmReplacingUnreadableFile(); });
    switch (outcome.step) {
    // After a failed check, the page named by the problem is requested, but the current page may
    // still refuse to be left.
    case Telvane::SaveStep::CheckFailed:
        ShowError(QString::fromStdString(outcome.problem.text));
        SetActivePage(outcome.problem.page);
        return;
    case Telvane::SaveStep::PageRefused:
    case Telvane::SaveStep::Stopped:
        // The page or the question has said why; the user stays where he is.
        return;
    case Telvane::SaveStep::SaveFailed:
        // Every edit stays: the sheet remains open so the user can try again or leave.
        ShowError(QString::fromUtf8(Telvane::kSaveFailedMessage));
        return;
    case Telvane::SaveStep::Saved:
        // The offer to restart the service; the sheet ends however the dialog is closed.
        CServiceControlDlg(services_.prompter, QString::fromUtf8(Telvane::kSavedMessage), this).DoModal();
        done(QDialog::Accepted);
        return;
    }
}

bool CConfiguratorSheet::ConfirmReplacingUnreadableFile()
{
    // True without asking when the file was readable, or was already kept while this sheet is
    // open, so a second save asks no second time.
    if (!loaded_.Unreadable() || unreadableKept_)
        return true;
    const Telvane::UnreadableFilePlan plan = Telvane::PlanReplacingUnreadableFile(loaded_);
    // Refuse shows why and stops the save; Ask needs a Yes; any other plan goes straight to
    // keeping the file. unreadableKept_ is only set once the copy has succeeded.
    if (plan.step == Telvane::UnreadableFilePlan::Step::Refuse) {
        ShowError(QString::fromStdString(plan.text));
        return false;
    }
    if (plan.step == Telvane::UnreadableFilePlan::Step::Ask &&
        services_.prompter.Ask(this, Prompter::Icon::Warning, kTelvane, QString::fromStdString(plan.text)) !=
            Prompter::Answer::Yes)
        return false;
    std::string message;
    if (!Telvane::KeepUnreadableFile(loaded_, message)) {
        ShowError(QString::fromStdString(message));
        return false;
    }
    unreadableKept_ = true;
    return true;
}

void CConfiguratorSheet::QueryClose()
{
    // Before OnInitDialog has run, the sheet closes without a question.
    if (initialised_ && services_.prompter.Ask(this, Prompter::Icon::Warning, kTelvane,
                                               QString::fromUtf8(Telvane::kQueryCloseMessage)) != Prompter::Answer::Yes)
        return;
    done(QDialog::Rejected);
}

void CConfiguratorSheet::reject()
{
    // Escape and the window's close button reach reject(); sending them to QueryClose keeps the
    // question, and QDialog::reject is not called.
    RunGuarded("CConfiguratorSheet::QueryClose", [this] { QueryClose(); });
}

std::filesystem::path CConfiguratorSheet::AdminGuidePath()
{
    return GetExecutableFolder() / "doc" / "AdminGuide.html";
}

void CConfiguratorSheet::OnHelp()
{
    const QString guide = QString::fromStdString(AdminGuidePath().string());
    QString error;
    // The message shows the path that was tried together with the launcher's reason.
    if (!services_.launcher.Open(guide, error))
        ShowError(QStringLiteral("The administrator's guide cannot be opened:\n\n%1\n\n%2").arg(guide, error));
}

void CConfiguratorSheet::OnAbout()
{
    CSheetAboutDlg about(this);
    services_.prompter.Exec(about);
}
