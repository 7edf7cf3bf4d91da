#pragma once
// The "Compression settings" page without its widgets: its four sliders (range, value text,
// clamping into the range) and their values in the configuration.

#include <string>

class DcmConfiguration;

namespace Telvane {

struct CodecSlider {
    int minimum;
    int maximum;
    const char* format; // value text, one %i
};

extern const CodecSlider kQualitySlider;   // 1..100, "%i"
extern const CodecSlider kSmoothingSlider; // 0..100, "%i"
extern const CodecSlider kRatioSlider;     // 1..200, "1:%i"
extern const CodecSlider kDeviationSlider; // 0..255, "%i"

// The value brought into the slider's range.
int ClampToSlider(const CodecSlider& slider, int value);
// The slider's value text for a value (not clamped: the text shows what is stored).
std::string SliderText(const CodecSlider& slider, int value);

// The four slider values of the page.
struct CodecSliderValues {
    int quality = 0;
    int smoothing = 0;
    int ratio = 0;
    int deviation = 0;

    // The stored values as they are (possibly outside the sliders' ranges).
    void Load(const DcmConfiguration& configuration);
    // Stores the values, each brought into its slider's range first.
    void Store(DcmConfiguration& configuration) const;
};

} // namespace Telvane
