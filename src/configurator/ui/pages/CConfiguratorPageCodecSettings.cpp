/*
 * Builds the compression page from four group boxes, each holding its slider rows and an Advanced
 * button that opens that codec's dialog on the configuration. Each SliderRow ties a slider and its
 * value text to a CodecSlider range, and moving the slider rewrites the text through SliderText.
 * OnSetActive loads CodecSliderValues from the configuration and shows each value through Show.
 * OnKillActive reads the four slider positions back and stores them.
 */
#include "configurator/ui/pages/CConfiguratorPageCodecSettings.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "configurator/ui/dialogs/CCodecDlgs.h"
#include "gui/SlotGuard.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"

using namespace Telvane;

CConfiguratorPageCodecSettings::CConfiguratorPageCodecSettings(PageServices services, QWidget* parent)
    : CConfiguratorPage(QStringLiteral("Compression settings"), services, parent)
{
    auto* layout = new QVBoxLayout(this);
    // Builds one group: addRows fills the grid and returns how many rows it used, and the Advanced
    // button goes into column 3 of the next row. For RLE, with no rows, that is row 0.
    auto group = [&](const QString& title, ControlName buttonId, auto addRows) {
        auto* box = new QGroupBox(title, this);
        auto* grid = new QGridLayout(box);
        // Column 1, where each slider starts, takes the spare width, so the labels and value texts
        // keep their own size.
        grid->setColumnStretch(1, 1);
        const int rows = addRows(*grid);
        QPushButton* button = CommandButton(QStringLiteral("Advanced"), buttonId, box);
        grid->addWidget(button, rows, 3, Qt::AlignRight);
        layout->addWidget(box);
        return button;
    };
    QPushButton* jpeg = group(QStringLiteral("JPEG"), ControlNames::CodecPage::kJpegAdvanced, [&](QGridLayout& grid) {
        AddSlider(grid, 0, QStringLiteral("Lossy quality"), quality_, kQualitySlider, ControlNames::CodecPage::kQuality,
                  ControlNames::CodecPage::kQualityText);
        AddSlider(grid, 1, QStringLiteral("Lossy smoothing"), smoothing_, kSmoothingSlider,
                  ControlNames::CodecPage::kSmoothing, ControlNames::CodecPage::kSmoothingText);
        return 2;
    });
    QPushButton* j2k =
        group(QStringLiteral("JPEG 2000"), ControlNames::CodecPage::kJ2kAdvanced, [&](QGridLayout& grid) {
            AddSlider(grid, 0, QStringLiteral("Lossy ratio"), ratio_, kRatioSlider, ControlNames::CodecPage::kRatio,
                      ControlNames::CodecPage::kRatioText);
            return 1;
        });
    QPushButton* jpegls =
        group(QStringLiteral("JPEG-LS"), ControlNames::CodecPage::kJpegLsAdvanced, [&](QGridLayout& grid) {
            AddSlider(grid, 0, QStringLiteral("Near-lossless deviation"), deviation_, kDeviationSlider,
                      ControlNames::CodecPage::kDeviation, ControlNames::CodecPage::kDeviationText);
            return 1;
        });
    QPushButton* rle = group(QStringLiteral("Runtime Length Encoding (RLE)"), ControlNames::CodecPage::kRleAdvanced,
                             [](QGridLayout&) { return 0; });
    layout->addStretch(1);

    connect(jpeg, &QPushButton::clicked, this, GuardedSlot("OnJpegAdvanced", [this] { OnJpegAdvanced(); }));
    connect(j2k, &QPushButton::clicked, this, GuardedSlot("OnJ2kAdvanced", [this] { OnJ2kAdvanced(); }));
    connect(jpegls, &QPushButton::clicked, this, GuardedSlot("OnJpegLsAdvanced", [this] { OnJpegLsAdvanced(); }));
    connect(rle, &QPushButton::clicked, this, GuardedSlot("OnRleAdvanced", [this] { OnRleAdvanced(); }));
}

void CConfiguratorPageCodecSettings::AddSlider(QGridLayout& grid, int row, const QString& label, SliderRow& slider,
                                               const CodecSlider& range, ControlName sliderId, ControlName textId)
{
    QWidget* parent = grid.parentWidget();
    grid.addWidget(new QLabel(label, parent), row, 0);
    // Keeps the address of the range, which therefore has to outlive the row; the slider's limits
    // are taken from it.
    slider.range = &range;
    slider.slider = new QSlider(Qt::Horizontal, parent);
    SetControlName(*slider.slider, sliderId);
    slider.slider->setRange(range.minimum, range.maximum);
    slider.slider->setMinimumWidth(200);
    grid.addWidget(slider.slider, row, 1, 1, 2);
    slider.text = new QLabel(parent);
    SetControlName(*slider.text, textId);
    // The minimum width is that of the sample text in the label's own font.
    slider.text->setMinimumWidth(slider.text->fontMetrics().horizontalAdvance(QStringLiteral("1:0000")));
    grid.addWidget(slider.text, row, 3);
    // Moved by the user (keys, mouse, wheel): the text follows the position.
    connect(slider.slider, &QSlider::valueChanged, this, GuardedSlot("OnHScroll", [&slider](int value) {
                slider.text->setText(QString::fromStdString(SliderText(*slider.range, value)));
            }));
}

void CConfiguratorPageCodecSettings::Show(SliderRow& row, int value)
{
    // Blocks valueChanged, which would otherwise replace the stored value's text with the text for
    // the clamped position.
    const QSignalBlocker blocker(row.slider);
    // Example: a stored value above the maximum puts the slider at the maximum, while the text
    // shows the value as stored.
    row.slider->setValue(ClampToSlider(*row.range, value));
    row.text->setText(QString::fromStdString(SliderText(*row.range, value)));
}

void CConfiguratorPageCodecSettings::OnSetActive()
{
    CodecSliderValues values;
    values.Load(*GetConfiguration());
    Show(quality_, values.quality);
    Show(smoothing_, values.smoothing);
    Show(ratio_, values.ratio);
    Show(deviation_, values.deviation);
}

bool CConfiguratorPageCodecSettings::OnKillActive()
{
    CodecSliderValues values;
    // A QSlider's value always lies within its range, so a stored value outside it is written back
    // clamped.
    values.quality = quality_.slider->value();
    values.smoothing = smoothing_.slider->value();
    values.ratio = ratio_.slider->value();
    values.deviation = deviation_.slider->value();
    values.Store(*GetConfiguration());
    return true;
}

template <typename Dialog>
void CConfiguratorPageCodecSettings::RunDialog()
{
    DcmConfiguration* configuration = GetConfiguration();
    if (configuration == nullptr)
        return;
    // Constructed without a parent; the result of DoModal is not used, and the sliders are not
    // read again afterwards.
    Dialog dialog(prompter(), *configuration);
    dialog.DoModal();
}

void CConfiguratorPageCodecSettings::OnJpegAdvanced()
{
    RunDialog<CCodecJPEGDlg>();
}

void CConfiguratorPageCodecSettings::OnJ2kAdvanced()
{
    RunDialog<CCodecJ2KDlg>();
}

void CConfiguratorPageCodecSettings::OnJpegLsAdvanced()
{
    RunDialog<CCodecJPEGLSDlg>();
}

void CConfiguratorPageCodecSettings::OnRleAdvanced()
{
    RunDialog<CCodecRLEDlg>();
}
