// Plug-ins for the tests of the "Plugins" page, one source built several times:
//   FIXTURE_NAME        the name returned by getName
//   FIXTURE_HAS_DIALOG  what hasConfigDialog answers (0 or 1)
//   FIXTURE_NO_SHOW     leave out the export showConfigDialog
//   FIXTURE_THROWS      showConfigDialog throws
//   FIXTURE_ONCE        valid only once: getEngineVersion reports version 2 from its second call
//                       on (counted in the file named by QUENDRA_PAGE_PLUGIN_COUNTER)
// The dialog is a modal QDialog ("pluginDialog") made on the stack, with a line edit ("aetitle")
// holding the configuration's AE title; OK writes the edit back into the configuration. Its texts
// are made at run time: a QStringLiteral would leave Qt pointing into the library once it is
// unloaded.

#include "Dicom/config/DcmConfiguration.h"
#include "Dicom/plugin/DcmPlugin.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QVBoxLayout>

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

PLUGIN_EXPORT uint16_t getEngineVersion()
{
#ifdef FIXTURE_ONCE
    const char* counter = std::getenv("QUENDRA_PAGE_PLUGIN_COUNTER");
    if (counter != nullptr) {
        int calls = 0;
        std::ifstream(counter) >> calls;
        std::ofstream(counter) << calls + 1;
        if (calls > 0)
            return 0x0200;
    }
#endif
    return 0x0300;
}
PLUGIN_EXPORT const char* getName()
{
    return FIXTURE_NAME;
}
PLUGIN_EXPORT const char* getVersion()
{
    return "1.4.2";
}
PLUGIN_EXPORT bool hasConfigDialog()
{
    return FIXTURE_HAS_DIALOG != 0;
}
PLUGIN_EXPORT void registerPlugin(DcmPlugin::Manager*)
{
}

#ifndef FIXTURE_NO_SHOW
PLUGIN_EXPORT bool showConfigDialog(DcmConfiguration* configuration)
{
#ifdef FIXTURE_THROWS
    throw std::runtime_error("the dialog failed");
#endif
    QDialog dialog;
    dialog.setObjectName(QString::fromLatin1("pluginDialog"));
    dialog.setWindowTitle(QString::fromLatin1(FIXTURE_NAME));
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit(QString::fromStdString(configuration->aetitle), &dialog);
    edit->setObjectName(QString::fromLatin1("aetitle"));
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    configuration->aetitle = edit->text().toStdString();
    return true;
}
#endif
