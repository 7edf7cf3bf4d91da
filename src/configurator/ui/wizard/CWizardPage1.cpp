/*
 * Builds the wizard's welcome page: a bold title and a plain text styled for the exterior pages,
 * the watermark picture, and a vertical layout. Each time the page is shown, it offers only Next
 * and sets the sheet's window title.
 */
#include "configurator/ui/wizard/CWizardPage1.h"

#include <QVBoxLayout>
#include <QWizard>

#include "configurator/core/wizard/WizardSettings.h"
#include "configurator/ui/controls/CFontStatic.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"
#include "configurator/ui/wizard/CWizardSheet.h"
#include "configurator/ui/wizard/WizardPageParts.h"
#include "configurator/ui/wizard/WizardPictures.h"

using namespace Telvane;

CWizardPage1::CWizardPage1(CWizardSheet& sheet) : CWizardPageBase(sheet, ControlNames::Wizard::kWelcomePage)
{
    auto* title = Named<CFontStatic>(ControlNames::Wizard::kWelcomeTitle, this);
    title->setText(QStringLiteral("Welcome to the wizard for Quendra"));
    StyleExteriorText(*title, 17, CFontStatic::kBold);
    auto* text = Named<CFontStatic>(ControlNames::Wizard::kWelcomeText, this);
    text->setText(QStringLiteral("The wizard will help you to easily configure the Quendra application. Click on "
                                 "'Next' to continue."));
    StyleExteriorText(*text, 14, 0);
    setPixmap(QWizard::WatermarkPixmap, WizardPictures::Watermark());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addWidget(text);
    // The stretch keeps the title and text at the top of the page.
    layout->addStretch();
}

void CWizardPage1::OnSetActive()
{
    // Only Next is offered, since there is no earlier page to go back to.
    sheet_.SetWizardButtons(kWizardNext);
    sheet_.setWindowTitle(QString::fromStdString(kWizardTitle));
}
