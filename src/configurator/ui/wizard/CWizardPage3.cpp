/*
 * Builds step 2 of the wizard: a listen port edit with up and down arrow buttons, and three
 * sliders for JPEG quality, JPEG-LS deviation and JPEG 2000 ratio, each with a value label. All
 * start from the sheet's settings, which are read only in the constructor. Port edits let
 * WizardStep2Buttons set the wizard buttons while the page is shown, and slider moves refresh the
 * value labels and the lossless note. OnWizardNext writes the port and the three slider values
 * back into the settings.
 */
#include "configurator/ui/wizard/CWizardPage3.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSizePolicy>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"
#include "configurator/ui/wizard/CWizardSheet.h"
#include "configurator/ui/wizard/WizardPageParts.h"
#include "gui/SlotGuard.h"

using namespace Telvane;

CWizardPage3::CWizardPage3(CWizardSheet& sheet) : CWizardPageBase(sheet, ControlNames::Wizard::kSettingsPage)
{
    setTitle(QStringLiteral("Step 2 - Quendra Settings"));
    setSubTitle(QStringLiteral("Configure the settings for Quendra"));
    const WizardSettings& settings = sheet_.Settings();

    port_ = Named<CEditEx>(ControlNames::Wizard::kPort, this);
    port_->SetMode(EditFilter::kInteger);
    // The edit takes only integers within the wizard's port range.
    port_->SetRange(kWizardPortMinimum, kWizardPortMaximum);
    port_->setText(QString::number(settings.listenPort));
    auto* upDown = Named<QWidget>(ControlNames::Wizard::kPortUpDown, this);
    auto* up = Named<QToolButton>(ControlNames::Wizard::kPortUp, upDown);
    up->setArrowType(Qt::UpArrow);
    auto* down = Named<QToolButton>(ControlNames::Wizard::kPortDown, upDown);
    down->setArrowType(Qt::DownArrow);
    auto* upDownLayout = new QVBoxLayout(upDown);
    upDownLayout->setContentsMargins(0, 0, 0, 0);
    upDownLayout->setSpacing(0);
    for (QToolButton* button : {up, down}) {
        // Each arrow is 18 by 12 pixels, and the pair is stacked with no spacing, so together they
        // are about as tall as the edit.
        button->setFixedSize(18, 12);
        upDownLayout->addWidget(button);
    }
    // The up arrow passes -1 and the down arrow 1; StepWizardPort turns the delta into the new
    // port text.
    connect(up, &QToolButton::clicked, this, GuardedSlot("OnDeltaPort", [this] { OnDeltaPort(-1); }));
    connect(down, &QToolButton::clicked, this, GuardedSlot("OnDeltaPort", [this] { OnDeltaPort(1); }));

    // The value is set before valueChanged is connected, so building a slider does not update
    // labels that do not exist yet.
    const auto slider = [this](ControlName id, int minimum, int maximum, int value) {
        auto* control = Named<QSlider>(id, this, Qt::Horizontal);
        control->setRange(minimum, maximum);
        control->setValue(value);
        connect(control, &QSlider::valueChanged, this, GuardedSlot("OnHScroll", [this] { UpdateValueTexts(); }));
        return control;
    };
    // Quality and ratio run from 1 to 100 and deviation from 0 to 255.
    quality_ = slider(ControlNames::Wizard::kQuality, 1, 100, settings.jpegQuality);
    deviation_ = slider(ControlNames::Wizard::kDeviation, 0, 255, settings.jpegLsDeviation);
    ratio_ = slider(ControlNames::Wizard::kRatio, 1, 100, settings.jpeg2000Ratio);
    qualityText_ = Named<QLabel>(ControlNames::Wizard::kQualityText, this);
    deviationText_ = Named<QLabel>(ControlNames::Wizard::kDeviationText, this);
    ratioText_ = Named<QLabel>(ControlNames::Wizard::kRatioText, this);
    lossless_ = Named<QLabel>(ControlNames::Wizard::kLossless, this, QStringLiteral("(Lossless)"));
    // A minimum width of 48 keeps the value column from changing width while short texts change
    // length.
    for (QLabel* value : {qualityText_, deviationText_, ratioText_})
        value->setMinimumWidth(48);

    auto* dicom = new QGroupBox(QStringLiteral("DICOM"), this);
    auto* dicomLayout = new QGridLayout(dicom);
    dicomLayout->addWidget(
        WrappedText(dicom, QStringLiteral("Define the network listen port(s). The application will listen "
                                          "on this port for incoming connection requests. The port shall "
                                          "not be in use by any other application on the system(s).")),
        0, 0, 1, 4);
    dicomLayout->addWidget(new QLabel(QStringLiteral("Listen port"), dicom), 1, 0);
    dicomLayout->addWidget(port_, 1, 1);
    dicomLayout->addWidget(upDown, 1, 2);
    // The empty stretching column 3 keeps the edit and arrows at their natural size on the left.
    dicomLayout->setColumnStretch(3, 1);

    auto* compression = new QGroupBox(QStringLiteral("Compression"), this);
    auto* compressionLayout = new QGridLayout(compression);
    compressionLayout->addWidget(
        WrappedText(compression,
                    QStringLiteral("Set the compression quality or the compression ratio. The quality is used for "
                                   "JPEG Lossy. A lower quality value will increase the compression ratio. The "
                                   "ratio is used for JPEG 2000 only.")),
        0, 0, 1, 4);
    compressionLayout->addWidget(new QLabel(QStringLiteral("JPEG Lossy Quality"), compression), 1, 0);
    compressionLayout->addWidget(quality_, 1, 1);
    compressionLayout->addWidget(qualityText_, 1, 2);
    compressionLayout->addWidget(new QLabel(QStringLiteral("JPEG-LS Near-lossless deviation"), compression), 2, 0);
    compressionLayout->addWidget(deviation_, 2, 1);
    compressionLayout->addWidget(deviationText_, 2, 2);
    compressionLayout->addWidget(new QLabel(QStringLiteral("JPEG 2000 ratio"), compression), 3, 0);
    compressionLayout->addWidget(ratio_, 3, 1);
    compressionLayout->addWidget(ratioText_, 3, 2);
    // The lossless note sits in column 3 of the ratio row, next to the ratio value.
    compressionLayout->addWidget(lossless_, 3, 3);
    compressionLayout->addWidget(
        WrappedText(compression,
                    QStringLiteral("A ratio value of 1 will force the JPEG 2000 codec to use a lossless "
                                   "compression. Choose a ratio higher than 1 and select JPEG 2000 as lossy and "
                                   "JPEG 2000 LosslessOnly as lossless transfer syntaxes in case you need both.")),
        4, 0, 1, 4);
    compressionLayout->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dicom);
    layout->addWidget(compression);
    layout->addStretch();

    // Every port edit recomputes the buttons from the text, but only while this page is current.
    connect(port_, &QLineEdit::textChanged, this, GuardedSlot("OnChangePort", [this](const QString& text) {
                if (sheet_.currentPage() == this)
                    sheet_.SetWizardButtons(WizardStep2Buttons(text.toStdString()));
            }));
    // This first fill is needed because the sliders were set before their signals were connected.
    UpdateValueTexts();
}

void CWizardPage3::UpdateValueTexts()
{
    qualityText_->setText(QString::fromStdString(WizardQualityText(quality_->value())));
    deviationText_->setText(QString::fromStdString(WizardDeviationText(deviation_->value())));
    ratioText_->setText(QString::fromStdString(WizardRatioText(ratio_->value())));
    // Hidden, it keeps its place: the row does not jump while the slider moves.
    QSizePolicy policy = lossless_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    lossless_->setSizePolicy(policy);
    // For example, a ratio of 1 shows "(Lossless)" and a ratio of 2 hides it, which matches the
    // help text on ratio 1.
    lossless_->setVisible(ratio_->value() == 1);
}

void CWizardPage3::OnDeltaPort(int delta)
{
    // The result replaces the text, which emits textChanged and so also updates the wizard
    // buttons.
    port_->setText(QString::fromStdString(StepWizardPort(port_->text().toStdString(), delta)));
}

void CWizardPage3::OnSetActive()
{
    // The buttons are computed again from the current port text on each visit.
    sheet_.SetWizardButtons(WizardStep2Buttons(port_->text().toStdString()));
    sheet_.setWindowTitle(QString::fromStdString(kWizardTitle));
}

bool CWizardPage3::OnWizardNext()
{
    WizardSettings& settings = sheet_.Settings();
    // WizardPortValue turns the edit's text into the stored port.
    settings.listenPort = WizardPortValue(port_->text().toStdString());
    settings.jpegQuality = quality_->value();
    settings.jpeg2000Ratio = ratio_->value();
    settings.jpegLsDeviation = deviation_->value();
    // Next always proceeds; the port text was already checked through the buttons.
    return true;
}
