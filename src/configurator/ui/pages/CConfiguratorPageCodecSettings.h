#pragma once
// Page "Compression settings": four sliders for the lossy settings (JPEG quality and smoothing,
// JPEG 2000 ratio, JPEG-LS near-lossless deviation) and the four "Advanced" buttons that open the
// codec dialogs. A stored value outside a slider's range is shown as stored in the value text
// until the slider moves, and is brought into the range when the page is left.

#include "configurator/ui/pages/CConfiguratorPage.h"
#include "configurator/core/pages/ConfiguratorPageCodecSettingsLogic.h"
#include "gui/ControlName.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QSlider;

class CConfiguratorPageCodecSettings : public CConfiguratorPage {
    Q_OBJECT
public:
    explicit CConfiguratorPageCodecSettings(PageServices services, QWidget* parent = nullptr);

    // The "Advanced" buttons: each runs its dialog modally on the configuration (nothing
    // without one).
    void OnJpegAdvanced();
    void OnJ2kAdvanced();
    void OnJpegLsAdvanced();
    void OnRleAdvanced();

protected:
    void OnSetActive() override;
    bool OnKillActive() override;

private:
    struct SliderRow {
        QSlider* slider = nullptr;
        QLabel* text = nullptr;
        const Telvane::CodecSlider* range = nullptr;
    };
    void AddSlider(QGridLayout& grid, int row, const QString& label, SliderRow& slider,
                   const Telvane::CodecSlider& range, ControlName sliderId, ControlName textId);
    // Shows the value as stored and puts the slider at its position in the range.
    static void Show(SliderRow& row, int value);
    template <typename Dialog>
    void RunDialog();

    SliderRow quality_;
    SliderRow smoothing_;
    SliderRow ratio_;
    SliderRow deviation_;
};
