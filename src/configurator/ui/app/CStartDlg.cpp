/*
 * Builds the start dialog with no layout: a banner label and two picture buttons sit at fixed
 * pixel rectangles in a fixed-size window, and the dialog runs modally through the prompter. The
 * Wizard button runs the wizard sheet modally and then returns to this dialog. The Manually button
 * runs the configuration sheet modally and, once that sheet has been destroyed, accepts this
 * dialog so that its modal loop ends. Both click handlers run through GuardedSlot wrappers.
 */
#include "configurator/ui/app/CStartDlg.h"

#include <QLabel>
#include <QToolButton>

#include "configurator/ui/app/CConfiguratorSheet.h"
#include "configurator/ui/wizard/CWizardSheet.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "configurator/ui/controls/TelvanePictures.h"
#include "configurator/ui/controls/ControlNames.h"

namespace {

// The dialog's template in pixels: 175 x 134 dialog units of the 8-point dialog font.
constexpr int kWidth = 263;
constexpr int kHeight = 218;
const QRect kPicture(3, 2, 257, 80);
const QRect kWizardButton(3, 83, 128, 130);
const QRect kManualButton(131, 83, 128, 130);

// Makes a named tool button with the text under the picture, placed at an absolute rectangle
// because the dialog has no layout.
QToolButton* PictureButton(ControlName id, const QString& text, const QPixmap& picture, const QRect& where,
                           QWidget* parent)
{
    auto* button = new QToolButton(parent);
    SetControlName(*button, id);
    button->setText(text);
    button->setIcon(QIcon(picture));
    // The icon size comes from the pixmap itself, so a picture of any size is shown whole rather
    // than scaled to the style's default.
    button->setIconSize(picture.size());
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setGeometry(where);
    return button;
}

} // namespace

CStartDlg::CStartDlg(PageServices services, QWidget* parent) : QDialog(parent), services_(services)
{
    SetControlName(*this, ControlNames::Start::kDialog);
    setWindowTitle(QStringLiteral("Telvane"));
    setWindowIcon(TelvaneIcon());
    setFixedSize(kWidth, kHeight);

    picture_ = new QLabel(this);
    SetControlName(*picture_, ControlNames::Start::kBanner);
    picture_->setGeometry(kPicture);
    picture_->setPixmap(StartBannerPicture(kPicture.size()));

    // Both button pictures are requested at 96 x 96.
    const QSize pictureSize(96, 96);
    wizard_ = PictureButton(ControlNames::Start::kWizard, QStringLiteral("Wizard"), WizardPicture(pictureSize),
                            kWizardButton, this);
    wizard_->setToolTip(QStringLiteral("Start configuration wizard"));
    manual_ = PictureButton(ControlNames::Start::kManual, QStringLiteral("Manually"), ManualPicture(pictureSize),
                            kManualButton, this);
    manual_->setToolTip(QStringLiteral("Manual configuration"));
    // Keyboard focus starts on Manually rather than on Wizard.
    manual_->setFocus();

    connect(wizard_, &QToolButton::clicked, this, GuardedSlot("CStartDlg::OnWizard", [this] { OnWizard(); }));
    connect(manual_, &QToolButton::clicked, this, GuardedSlot("CStartDlg::OnManual", [this] { OnManual(); }));
}

int CStartDlg::DoModal()
{
    return services_.prompter.Exec(*this);
}

void CStartDlg::OnWizard()
{
    // The configuration wizard runs here and comes back to this dialog.
    CWizardSheet wizard(services_.prompter, services_.files, nullptr, CWizardSheet::kWelcome);
    // The wizard's result is ignored, and this dialog stays open afterwards.
    wizard.DoModal();
}

void CStartDlg::OnManual()
{
    {
        // The inner block destroys the sheet, with its pages, configuration and log, before
        // accept() closes this dialog.
        CConfiguratorSheet sheet(QStringLiteral("Telvane"), services_, nullptr, 0);
        sheet.DoModal();
    }
    // The program ends with the sheet, whatever it returned.
    accept();
}
