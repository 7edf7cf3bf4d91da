#pragma once
// The configuration sheet: one tab per page over the one configuration object it owns. It reads
// router.xml when it is built (a file that is there but cannot be read is named in a box, and a
// save over it asks first and keeps it as router.xml.bak) and starts the program's log; "Save
// and Exit" checks the configuration, lets every page that was shown validate itself (a page not
// on show takes the configuration's values first), writes router.xml and offers to restart the
// service; "Exit" (and the window's close box, and Escape) leave without writing
// after a question. "About" shows the program's picture, "Help" opens the administrator's guide.
//
// Leaving a page goes through the page: the tab bar asks the current page (leave()) before it
// changes, and a page that refuses keeps the user on it.

#include <filesystem>
#include <memory>
#include <vector>

#include <QDialog>
#include <QTabBar>
#include <QTabWidget>

#include "gui/CAboutBox.h"
#include "configurator/ui/pages/CConfiguratorPage.h"
#include "configurator/core/app/ConfiguratorSheetLogic.h"

class DcmConfiguration;
class QPushButton;

namespace Dicom {
class DcmLog;
}

// A tab bar that asks before its current tab changes by the mouse or the keyboard; the question
// (gate) gets the tab the user wants and answers whether the change may happen.
class CSheetTabBar : public QTabBar {
    Q_OBJECT
public:
    using Gate = std::function<bool(int index)>;
    explicit CSheetTabBar(QWidget* parent = nullptr) : QTabBar(parent) {}
    void SetGate(Gate gate) { gate_ = std::move(gate); }
    // Makes index current when the gate agrees; true when it is current afterwards.
    bool RequestIndex(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The next enabled tab from the current one in direction step (+1/-1), wrapping when asked.
    int Neighbour(int step, bool wrap) const;
    Gate gate_;
};

// The tab widget of the sheet with its asking tab bar; Ctrl+Tab and Ctrl+PageUp/PageDown ask too.
class CSheetTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit CSheetTabWidget(QWidget* parent = nullptr);
    CSheetTabBar& Bar() const { return *bar_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CSheetTabBar* bar_;
};

// The About box (see CAboutBox).
class CSheetAboutDlg : public CAboutBox {
    Q_OBJECT
public:
    explicit CSheetAboutDlg(QWidget* parent = nullptr);
};

class CConfiguratorSheet : public QDialog {
    Q_OBJECT
public:
    // Reads router.xml, starts the log and creates the pages. caption: the window title;
    // startPage: the page shown first.
    CConfiguratorSheet(const QString& caption, PageServices services, QWidget* parent = nullptr, int startPage = 0);
    ~CConfiguratorSheet() override;

    DcmConfiguration* GetConfiguration() const { return configuration_.get(); }
    // The program's log (config.log); pages that log keep this pointer (not owned; it lives as
    // long as the sheet).
    Dicom::DcmLog* GetLog() const;

    // Shows the sheet modally through the prompter (OnInitDialog first); QDialog::Accepted after
    // a save, Rejected after "Exit".
    int DoModal();
    // Buttons, icon, the start page; the sheet counts as initialised afterwards.
    void OnInitDialog();

    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    CConfiguratorPage* GetPage(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
    int GetActiveIndex() const;
    // Makes the page current as a tab click would: the current page is asked first and may
    // refuse. True when the page is current afterwards.
    bool SetActivePage(int index);

    // The buttons' handlers.
    void OnOK();       // "Save and Exit"
    void QueryClose(); // "Exit", the close box, Escape
    void OnHelp();
    // The administrator's guide that Help opens: doc/AdminGuide.html beside the program (the build
    // puts it there).
    static std::filesystem::path AdminGuidePath();
    void OnAbout();

    // The window's close box and Escape ask as "Exit" does.
    void reject() override;

private:
    void Initialize(int startPage);
    void CreatePages();
    void InitLogging();
    void OnPageChanged(int index);
    void ShowError(const QString& text);
    // Before a save writes over a router.xml that could not be read at the start: asks, and keeps
    // the old file beside it. True when the save may go on.
    bool ConfirmReplacingUnreadableFile();

    class Log;

    PageServices services_;
    std::vector<CConfiguratorPage*> pages_; // owned by the tab widget
    std::unique_ptr<DcmConfiguration> configuration_;
    std::unique_ptr<Dicom::DcmLog> dcmLog_;
    std::unique_ptr<Log> log_;
    Telvane::LoadResult loaded_;  // what reading router.xml at the start gave
    bool unreadableKept_ = false; // the unreadable file was kept and may be replaced
    bool initialised_ = false;
    int startPage_ = 0;
    int activePage_ = -1;

    CSheetTabWidget* tabs_ = nullptr;
    QPushButton* ok_ = nullptr;     // "Save and Exit"
    QPushButton* cancel_ = nullptr; // "Exit"
    QPushButton* about_ = nullptr;
    QPushButton* help_ = nullptr;
};
