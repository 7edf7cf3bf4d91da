#include "pages/CConfiguratorPageCodecSettings.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "dialogs/CCodecDlgs.h"
#include "SlotGuard.h"
#include "config/DcmConfiguration.h"

using namespace telvane;

namespace {

QPushButton* AdvancedButton(QWidget* parent, const char* id)
{
    auto* button = new QPushButton(QStringLiteral("Advanced"), parent);
    button->setObjectName(QString::fromLatin1(id));
    button->setAutoDefault(false);
    return button;
}

} // namespace

CConfiguratorPageCodecSettings::CConfiguratorPageCodecSettings(PageServices services, QWidget* parent)
    : CConfiguratorPage(QStringLiteral("Compression settings"), services, parent)
{
    auto* layout = new QVBoxLayout(this);
    auto group = [&](const QString& title, const char* buttonId, auto addRows) {
        auto* box = new QGroupBox(title, this);
        auto* grid = new QGridLayout(box);
        grid->setColumnStretch(1, 1);
        const int rows = addRows(*grid);
        QPushButton* button = AdvancedButton(box, buttonId);
        grid->addWidget(button, rows, 3, Qt::AlignRight);
        layout->addWidget(box);
        return button;
    };
    QPushButton* jpeg = group(QStringLiteral("JPEG"), "1081", [&](QGridLayout& grid) {
        AddSlider(grid, 0, QStringLiteral("Lossy quality"), quality_, kQualitySlider, "1073", "1037");
        AddSlider(grid, 1, QStringLiteral("Lossy smoothing"), smoothing_, kSmoothingSlider, "1074", "1038");
        return 2;
    });
    QPushButton* j2k = group(QStringLiteral("JPEG 2000"), "1002", [&](QGridLayout& grid) {
        AddSlider(grid, 0, QStringLiteral("Lossy ratio"), ratio_, kRatioSlider, "1075", "1039");
        return 1;
    });
    QPushButton* jpegls = group(QStringLiteral("JPEG-LS"), "1082", [&](QGridLayout& grid) {
        AddSlider(grid, 0, QStringLiteral("Near-lossless deviation"), deviation_, kDeviationSlider, "1084", "1041");
        return 1;
    });
    QPushButton* rle = group(QStringLiteral("Runtime Length Encoding (RLE)"), "1083", [](QGridLayout&) { return 0; });
    layout->addStretch(1);

    connect(jpeg, &QPushButton::clicked, this, GuardedSlot("OnJpegAdvanced", [this] { OnJpegAdvanced(); }));
    connect(j2k, &QPushButton::clicked, this, GuardedSlot("OnJ2kAdvanced", [this] { OnJ2kAdvanced(); }));
    connect(jpegls, &QPushButton::clicked, this, GuardedSlot("OnJpegLsAdvanced", [this] { OnJpegLsAdvanced(); }));
    connect(rle, &QPushButton::clicked, this, GuardedSlot("OnRleAdvanced", [this] { OnRleAdvanced(); }));
}

void CConfiguratorPageCodecSettings::AddSlider(QGridLayout& grid, int row, const QString& label, SliderRow& slider,
                                               const CodecSlider& range, const char* sliderId, const char* textId)
{
    QWidget* parent = grid.parentWidget();
    grid.addWidget(new QLabel(label, parent), row, 0);
    slider.range = &range;
    slider.slider = new QSlider(Qt::Horizontal, parent);
    slider.slider->setObjectName(QString::fromLatin1(sliderId));
    slider.slider->setRange(range.minimum, range.maximum);
    slider.slider->setMinimumWidth(200);
    grid.addWidget(slider.slider, row, 1, 1, 2);
    slider.text = new QLabel(parent);
    slider.text->setObjectName(QString::fromLatin1(textId));
    slider.text->setMinimumWidth(slider.text->fontMetrics().horizontalAdvance(QStringLiteral("1:0000")));
    grid.addWidget(slider.text, row, 3);
    // Moved by the user (keys, mouse, wheel): the text follows the position.
    connect(slider.slider, &QSlider::valueChanged, this, GuardedSlot("OnHScroll", [&slider](int value) {
                slider.text->setText(QString::fromStdString(SliderText(*slider.range, value)));
            }));
}

void CConfiguratorPageCodecSettings::Show(SliderRow& row, int value)
{
    const QSignalBlocker blocker(row.slider);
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
