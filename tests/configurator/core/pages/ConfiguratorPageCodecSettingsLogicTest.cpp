// The compression settings page without widgets: slider clamping and texts.

#include <gtest/gtest.h>

#include "configurator/core/pages/ConfiguratorPageCodecSettingsLogic.h"
#include "Dicom/config/DcmConfiguration.h"

using namespace Telvane;

TEST(ConfiguratorPageCodecSettingsLogic, StoredSliderValuesAreBroughtIntoTheirRanges)
{
    struct Case {
        // The first four fields are written into the sliders; the last four are what Store must
        // leave in the configuration.
        int quality, smoothing, ratio, deviation; // stored
        int wantQuality, wantSmoothing, wantRatio, wantDeviation;
    };
    const Case cases[] = {
        {0, 0, 300, 2, 1, 0, 200, 2},      // quality 0 -> 1, ratio 300 -> 200
        {-5, 101, 0, 255, 1, 100, 1, 255}, // below and above every range
        {90, 50, 6, 0, 90, 50, 6, 0},      // inside: unchanged
        {100, 100, 200, 255, 100, 100, 200, 255},
    };
    // Clamping happens in Store. Quality rises to at least 1, smoothing stays within 0 to 100,
    // ratio within 1 to 200, and deviation 0 and 255 pass unchanged. For example, -5 becomes 1 and
    // 300 becomes 200.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.quality << "/" << c.smoothing << "/" << c.ratio << "/" << c.deviation);
        // A fresh configuration for each case, so that no case sees values stored by an earlier
        // one.
        DcmConfiguration configuration;
        CodecSliderValues values{c.quality, c.smoothing, c.ratio, c.deviation};
        values.Store(configuration);
        EXPECT_EQ(configuration.codecparams.jpeg.quality, c.wantQuality);
        EXPECT_EQ(configuration.codecparams.jpeg.smoothing, c.wantSmoothing);
        EXPECT_EQ(configuration.codecparams.jpeg2000.ratio, c.wantRatio);
        EXPECT_EQ(configuration.codecparams.jpegls.deviation, c.wantDeviation);
    }
}

TEST(ConfiguratorPageCodecSettingsLogic, SliderTextsShowTheStoredValue)
{
    // The ratio slider's text is prefixed with "1:"; the others show the bare number.
    EXPECT_EQ(SliderText(kRatioSlider, 6), "1:6");
    EXPECT_EQ(SliderText(kQualitySlider, 0), "0"); // not clamped: the text shows what is stored
    EXPECT_EQ(SliderText(kDeviationSlider, 255), "255");

    DcmConfiguration configuration;
    configuration.codecparams.jpeg.quality = 0;
    configuration.codecparams.jpeg2000.ratio = 300;
    CodecSliderValues values;
    // Load copies the stored values without clamping, so a quality of 0 and a ratio of 300 reach
    // the sliders as they are.
    values.Load(configuration);
    EXPECT_EQ(values.quality, 0);
    EXPECT_EQ(values.ratio, 300);
}
