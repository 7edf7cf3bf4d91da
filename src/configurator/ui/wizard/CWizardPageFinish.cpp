/*
 * Builds the last page: a watermark picture and two texts. It is marked as the final page. On each
 * activation it allows only Finish and styles the texts with the exterior look, with the first
 * text bold and larger.
 */
#include "configurator/ui/wizard/CWizardPageFinish.h"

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

CWizardPageFinish::CWizardPageFinish(CWizardSheet& sheet) : CWizardPageBase(sheet, ControlNames::Wizard::kFinishPage)
{
    // Marks this as a final page for QWizard, so it can finish here.
    setFinalPage(true);
    setPixmap(QWizard::WatermarkPixmap, WizardPictures::Watermark());
    text1_ = Named<CFontStatic>(ControlNames::Wizard::kFinishText, this);
    text1_->setText(QStringLiteral("The wizard finished successfully. Click on \"Finish\" to exit the wizard. "));
    text2_ = Named<CFontStatic>(ControlNames::Wizard::kFinishNote, this);
    text2_->setText(QStringLiteral("The wizard did not provide access to all features of Quendra. You can access all "
                                   "features by using the manual mode of the Telvane."));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text1_);
    layout->addSpacing(12);
    layout->addWidget(text2_);
    layout->addStretch();
}

void CWizardPageFinish::OnSetActive()
{
    sheet_.SetWizardButtons(kWizardFinish);
    // The styling is applied on each activation; the heights 17 and 14 and the bold flag for the
    // first text are passed on to StyleExteriorText.
    StyleExteriorText(*text1_, 17, CFontStatic::kBold);
    StyleExteriorText(*text2_, 14, 0);
}
