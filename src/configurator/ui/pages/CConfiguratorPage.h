#pragma once
// Base of every page of the configuration sheet. A page edits the sheet's one configuration
// object: each time it becomes current it copies the configuration into its controls
// (OnSetActive); when it is left it validates its controls and, when they are valid, copies
// them back (OnKillActive); a false from OnKillActive keeps the user on the page. Nothing is
// written to disk by a page: only the sheet's "Save and Exit" writes router.xml.
//
// The sheet gives each page the configuration (SetConfiguration) and the services it opens
// boxes, file choosers and the desktop through; tests and the wizard do the same with their own.

#include "configurator/core/app/SheetPage.h"

#include <QString>
#include <QWidget>

class DcmConfiguration;
class FileChooser;
class Launcher;
class Prompter;

// The seams a page talks to the user and the desktop through (real ones in the program,
// fakes in tests). Not owned; they outlive the pages.
struct PageServices {
    Prompter& prompter;
    FileChooser& files;
    Launcher& launcher;
};

class CConfiguratorPage : public QWidget, public SheetPage {
    Q_OBJECT
public:
    // caption: the text of the page's tab.
    CConfiguratorPage(const QString& caption, PageServices services, QWidget* parent = nullptr);

    const QString& Caption() const { return caption_; }

    // The configuration the page edits; null until the sheet (or a test) has given one. Every
    // handler of a page returns at once when it is null.
    DcmConfiguration* GetConfiguration() const { return configuration_; }
    void SetConfiguration(DcmConfiguration* configuration) { configuration_ = configuration; }

    // The sheet calls enter() each time the page becomes current: marks it shown, then
    // OnSetActive when there is a configuration.
    void enter();
    // SheetPage: OnSetActive when there is a configuration (reload), OnKillActive when there is
    // one (leave; true without one).
    bool wasShown() const override { return shown_; }
    void reload() override;
    bool leave() override;

protected:
    virtual void OnSetActive() {}
    virtual bool OnKillActive() { return true; }

    Prompter& prompter() const { return services_.prompter; }
    FileChooser& files() const { return services_.files; }
    Launcher& launcher() const { return services_.launcher; }

private:
    QString caption_;
    PageServices services_;
    DcmConfiguration* configuration_ = nullptr;
    bool shown_ = false;
};
