/*
 * Bridges the four compression sliders and the codec parameters of a configuration: Load copies
 * the stored values unchanged, Store clamps each one into its slider's range before writing it,
 * and SliderText formats a value for display.
 */
#include "configurator/core/pages/ConfiguratorPageCodecSettingsLogic.h"

#include <algorithm>
#include <cstdio>

#include "Dicom/config/DcmConfiguration.h"

namespace Telvane {

const CodecSlider kQualitySlider{1, 100, "%i"};
const CodecSlider kSmoothingSlider{0, 100, "%i"};
const CodecSlider kRatioSlider{1, 200, "1:%i"};
const CodecSlider kDeviationSlider{0, 255, "%i"};

int ClampToSlider(const CodecSlider& slider, int value)
{
    // Example: a quality of 150 becomes 100, and a ratio of 0 becomes 1.
    return std::clamp(value, slider.minimum, slider.maximum);
}

std::string SliderText(const CodecSlider& slider, int value)
{
    char text[32];
    // The buffer holds any int together with the few extra characters of these formats, and
    // snprintf truncates rather than writing past it.
    std::snprintf(text, sizeof text, slider.format, value);
    return text;
}

void CodecSliderValues::Load(const DcmConfiguration& configuration)
{
    const Dicom::DcmCodecParams& codecs = configuration.codecparams;
    quality = codecs.jpeg.quality;
    smoothing = codecs.jpeg.smoothing;
    ratio = codecs.jpeg2000.ratio;
    deviation = codecs.jpegls.deviation;
}

void CodecSliderValues::Store(DcmConfiguration& configuration) const
{
    Dicom::DcmCodecParams& codecs = configuration.codecparams;
    codecs.jpeg.quality = ClampToSlider(kQualitySlider, quality);
    codecs.jpeg.smoothing = ClampToSlider(kSmoothingSlider, smoothing);
    codecs.jpeg2000.ratio = ClampToSlider(kRatioSlider, ratio);
    // The deviation field is 16-bit, and the clamp to 0..255 keeps the cast lossless.
    codecs.jpegls.deviation = static_cast<uint16_t>(ClampToSlider(kDeviationSlider, deviation));
}

} // namespace Telvane
