// "Compression settings" and its four "Advanced" dialogs on the offscreen platform: sliders
// loaded, shown and clamped on leaving; each dialog loads its record, OK stores it (not while a
// required choice is empty), CANCEL leaves it; the JPEG-LS options follow their check box and
// the fields refuse what the reader would drop. Screenshots of the page and the dialogs.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "configurator/ui/dialogs/CCodecDlgs.h"
#include "configurator/ui/pages/CConfiguratorPageCodecSettings.h"
#include "configurator/ui/controls/CEditEx.h"
#include "support/GuiTestSupport.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"

using TestSupport::Control;

namespace {

// Fixture for every test below: each builds its own page or dialog on these members, and the fake
// prompter stands in for the modal runs and message boxes, recording the dialogs it was handed and
// the messages shown.
struct CodecPageTest : testing::Test {
    // Widgets need a GUI application object before any of them is constructed, so one is ensured
    // before each test body runs.
    void SetUp() override { TestSupport::EnsureGuiApplication(); }

    // Finds the button named id under parent and clicks it; the click runs the button's handler at
    // once, so the checks after a Click see its effects.
    void Click(QWidget& parent, ControlName id) { Control<QPushButton>(parent, id).click(); }
    QString Text(QWidget& parent, ControlName id) { return Control<QLabel>(parent, id).text(); }

    DcmConfiguration configuration;
    TestSupport::FakePrompter prompter;
    TestSupport::FakeFileChooser files;
    TestSupport::FakeLauncher launcher;
    // PageServices is built from the three fakes declared above it; members initialise in
    // declaration order, so this line must stay after them.
    PageServices services{prompter, files, launcher};
};

} // namespace

TEST_F(CodecPageTest, SlidersShowTheStoredValuesAndStoreThemClampedOnLeaving)
{
    Dicom::DcmCodecParams& codecs = configuration.codecparams;
    // Quality 0 and ratio 300 lie outside their sliders' ranges (the sliders show 1 and 200
    // below), so the test can see the stored text and the clamped position side by side.
    codecs.jpeg.quality = 0;
    codecs.jpeg.smoothing = 30;
    codecs.jpeg2000.ratio = 300;
    codecs.jpegls.deviation = 7;

    CConfiguratorPageCodecSettings page(services);
    // The caption is fixed and can be read before any configuration is attached.
    EXPECT_EQ(page.Caption(), "Compression settings");
    page.SetConfiguration(&configuration);
    // enter copies the configuration into the labels and sliders; without SetConfiguration first
    // there would be nothing to load.
    page.enter();
    // The texts read the stored values until the sliders move; the sliders sit inside their ranges.
    EXPECT_EQ(Text(page, ControlNames::CodecPage::kQualityText), "0");
    EXPECT_EQ(Text(page, ControlNames::CodecPage::kSmoothingText), "30");
    EXPECT_EQ(Text(page, ControlNames::CodecPage::kRatioText), "1:300");
    EXPECT_EQ(Text(page, ControlNames::CodecPage::kDeviationText), "7");
    // The positions are clamped: stored quality 0 sits at 1 and stored ratio 300 at 200, while the
    // labels above still show 0 and 1:300.
    EXPECT_EQ(Control<QSlider>(page, ControlNames::CodecPage::kQuality).value(), 1);
    EXPECT_EQ(Control<QSlider>(page, ControlNames::CodecPage::kRatio).value(), 200);
    EXPECT_EQ(Control<QSlider>(page, ControlNames::CodecPage::kDeviation).maximum(), 255);
    TestSupport::SaveScreenshot(page, "codec-settings-page");

    // leave writes the slider positions back, so the two out-of-range values are replaced by their
    // clamped ones; smoothing 30 and deviation 7 were in range and come back unchanged.
    ASSERT_TRUE(page.leave());
    EXPECT_EQ(codecs.jpeg.quality, 1);
    EXPECT_EQ(codecs.jpeg.smoothing, 30);
    EXPECT_EQ(codecs.jpeg2000.ratio, 200);
    EXPECT_EQ(codecs.jpegls.deviation, 7);

    // Moved by the user: the text follows, leaving stores the position.
    page.enter();
    QSlider& ratio = Control<QSlider>(page, ControlNames::CodecPage::kRatio);
    // The key press reaches only the focused widget; Left moves the slider from 7 to 6, the label
    // follows as "1:6", and leave stores 6.
    ratio.setFocus();
    ratio.setValue(7);
    QTest::keyClick(&ratio, Qt::Key_Left);
    EXPECT_EQ(Text(page, ControlNames::CodecPage::kRatioText), "1:6");
    ASSERT_TRUE(page.leave());
    EXPECT_EQ(codecs.jpeg2000.ratio, 6);
}

TEST_F(CodecPageTest, AdvancedButtonsOpenTheirDialogsOnlyWithAConfiguration)
{
    // No configuration is attached yet, so none of the four buttons may open a dialog; execCount
    // staying 0 proves it.
    CConfiguratorPageCodecSettings page(services);
    for (ControlName id : {ControlNames::CodecPage::kJpegAdvanced, ControlNames::CodecPage::kJ2kAdvanced,
                           ControlNames::CodecPage::kJpegLsAdvanced, ControlNames::CodecPage::kRleAdvanced})
        Click(page, id);
    EXPECT_EQ(prompter.execCount, 0);

    page.SetConfiguration(&configuration);
    page.enter();
    QStringList titles;
    // Each dialog is rejected at once, so only the titles are collected, in click order, and the
    // configuration is left alone.
    prompter.onExec = [&](QDialog& dialog) {
        titles << dialog.windowTitle();
        dialog.reject();
    };
    for (ControlName id : {ControlNames::CodecPage::kJpegAdvanced, ControlNames::CodecPage::kJ2kAdvanced,
                           ControlNames::CodecPage::kJpegLsAdvanced, ControlNames::CodecPage::kRleAdvanced})
        Click(page, id);
    EXPECT_EQ(titles, QStringList({"Advanced JPEG Settings", "Advanced JPEG 2000 Settings", "Advanced JPEG-LS Settings",
                                   "Advanced RLE Settings"}));
}

TEST_F(CodecPageTest, JpegDialogLoadsMapsAndStores)
{
    Dicom::DcmJpegParams& jpeg = configuration.codecparams.jpeg;
    jpeg.compressedbits = 12;
    // Subsampling 2 with useybr422 set is shown as the non-standard 4:1:1 entry; choosing index 2
    // below stores subsampling 1 with useybr422 cleared, so combo index and stored value differ.
    jpeg.subsampling = 2;
    jpeg.useybr422 = true;
    jpeg.deccolorconversion = 5;
    jpeg.sv = 3;

    CCodecJPEGDlg dialog(prompter, configuration);
    prompter.onExec = [&](QDialog& d) {
        // Compressed bits are shown by position, not value: stored 12 is index 2, and index 3
        // chosen below is stored as 16.
        EXPECT_EQ(Control<QComboBox>(d, ControlNames::Codec::kCompressedBits).currentIndex(), 2);
        EXPECT_EQ(Control<QComboBox>(d, ControlNames::Codec::kSubsampling).currentText(),
                  "4:1:1 Non-Standard (YBR_FULL_422)");
        EXPECT_EQ(Control<QComboBox>(d, ControlNames::Codec::kDecodeColor).currentText(), "Guess");
        EXPECT_EQ(Control<QComboBox>(d, ControlNames::Codec::kEncodeColor).count(), 3);
        EXPECT_EQ(Control<CEditEx>(d, ControlNames::Codec::kSelectionValue).text(), "3");
        EXPECT_TRUE(Control<QCheckBox>(d, ControlNames::Codec::kHuffmanOptimize).isChecked());
        // IsValidText tests a candidate against the field's validator without changing the text; 8
        // and 16 are one past the ranges named in the trailing comments.
        EXPECT_FALSE(
            Control<CEditEx>(d, ControlNames::Codec::kSelectionValue).IsValidText("8")); // selection value 1..7
        EXPECT_FALSE(
            Control<CEditEx>(d, ControlNames::Codec::kPointTransform).IsValidText("16")); // point transform 0..15
        TestSupport::SaveScreenshot(d, "codec-jpeg-dialog");

        // These edits reach jpeg only through OK; the selection value is not touched here and must
        // come back as 3.
        Control<QComboBox>(d, ControlNames::Codec::kCompressedBits).setCurrentIndex(3);
        Control<QComboBox>(d, ControlNames::Codec::kSubsampling).setCurrentIndex(2);
        Control<QComboBox>(d, ControlNames::Codec::kDecodeColor).setCurrentIndex(4);
        Control<QCheckBox>(d, ControlNames::Codec::kHuffmanOptimize).setChecked(false);
        Control<CEditEx>(d, ControlNames::Codec::kFragmentSize).setText("4096");
        Click(d, ControlNames::kOk);
    };
    EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_EQ(jpeg.compressedbits, 16);
    EXPECT_EQ(jpeg.subsampling, 1);
    EXPECT_FALSE(jpeg.useybr422);
    EXPECT_EQ(jpeg.deccolorconversion, 4);
    EXPECT_FALSE(jpeg.huffmanoptimize);
    EXPECT_EQ(jpeg.fragmentsize, 4096);
    EXPECT_EQ(jpeg.sv, 3);
}

// OK with an empty required combo keeps the dialog open; CANCEL changes nothing. A stored value
// with no entry (possible in memory only) leaves its combo empty.
TEST_F(CodecPageTest, OkWaitsForRequiredChoicesAndCancelChangesNothing)
{
    // Planar 9 has no entry in its combo, so the combo starts empty (index -1) and OK is refused
    // until an entry is picked.
    configuration.codecparams.jpegls.planar = 9;
    configuration.codecparams.jpegls.t1 = 5;
    CCodecJPEGLSDlg jpegls(prompter, configuration);
    prompter.onExec = [&](QDialog& d) {
        EXPECT_EQ(Control<QComboBox>(d, ControlNames::Codec::kPlanar).currentIndex(), -1);
        // T1 is edited before the refused OK; the accepted OK later stores 6, so a refused OK
        // keeps what was typed.
        Control<CEditEx>(d, ControlNames::Codec::kT1).setText("6");
        Click(d, ControlNames::kOk);
        EXPECT_TRUE(d.isVisible()); // still open
        Control<QComboBox>(d, ControlNames::Codec::kPlanar).setCurrentIndex(3);
        Click(d, ControlNames::kOk);
        EXPECT_FALSE(d.isVisible());
    };
    EXPECT_EQ(jpegls.DoModal(), QDialog::Accepted);
    EXPECT_EQ(configuration.codecparams.jpegls.planar, 3);
    EXPECT_EQ(configuration.codecparams.jpegls.t1, 6);

    configuration.codecparams.jpeg.uidcreation = 2;
    CCodecJPEGDlg jpeg(prompter, configuration);
    prompter.onExec = [&](QDialog& d) {
        // Emptying the UID combo makes OK refuse; Cancel then leaves the stored 2 in place.
        Control<QComboBox>(d, ControlNames::Codec::kUidCreation).setCurrentIndex(-1);
        Click(d, ControlNames::kOk);
        EXPECT_TRUE(d.isVisible());
        Click(d, ControlNames::kCancel);
    };
    EXPECT_EQ(jpeg.DoModal(), QDialog::Rejected);
    EXPECT_EQ(configuration.codecparams.jpeg.uidcreation, 2);

    // CANCEL after every field of each dialog was changed.
    const auto changeAll = [&](QDialog& d) {
        for (QComboBox* combo : d.findChildren<QComboBox*>())
            combo->setCurrentIndex(1);
        for (QCheckBox* check : d.findChildren<QCheckBox*>())
            check->setChecked(!check->isChecked());
        for (CEditEx* edit : d.findChildren<CEditEx*>())
            edit->setText("1");
        Click(d, ControlNames::kCancel);
    };
    prompter.onExec = changeAll;
    const DcmConfiguration defaults;
    CCodecJ2KDlg j2k(prompter, configuration);
    CCodecRLEDlg rle(prompter, configuration);
    CCodecJPEGLSDlg jpegls2(prompter, configuration);
    EXPECT_EQ(j2k.DoModal(), QDialog::Rejected);
    EXPECT_EQ(rle.DoModal(), QDialog::Rejected);
    EXPECT_EQ(jpegls2.DoModal(), QDialog::Rejected);
    // The expected values are those the configuration held before the three cancelled runs;
    // JPEG-LS t1 is still 6 from the accepted run above.
    const auto& k = configuration.codecparams.jpeg2000;
    EXPECT_EQ(k.uidcreation, 0);
    EXPECT_TRUE(k.createoffsettable);
    EXPECT_EQ(k.fragmentsize, 0);
    const auto& r = configuration.codecparams.rle;
    EXPECT_FALSE(r.createSOPInstanceUID);
    EXPECT_TRUE(r.createOffsetTable);
    EXPECT_EQ(r.fragmentSize, 0u);
    EXPECT_EQ(configuration.codecparams.jpegls.t1, 6);
    EXPECT_EQ(configuration.codecparams.jpegls.interleavemode, 2);
}

// An empty "Selection Value" would be stored as 0, which the router's reader refuses: OK says so
// and keeps the dialog open, as the forward settings do for their wait time.
TEST_F(CodecPageTest, JpegOkRefusesAnEmptySelectionValue)
{
    // pt is seeded to 1 so the refused OK can be shown to store nothing: the point transform 2
    // typed below appears only after the accepted OK.
    configuration.codecparams.jpeg.sv = 3;
    configuration.codecparams.jpeg.pt = 1;
    CCodecJPEGDlg jpeg(prompter, configuration);
    prompter.onExec = [&](QDialog& d) {
        Control<CEditEx>(d, ControlNames::Codec::kSelectionValue).setText("");
        Control<CEditEx>(d, ControlNames::Codec::kPointTransform).setText("2");
        Click(d, ControlNames::kOk);
        EXPECT_TRUE(d.isVisible());
        // Exactly one critical message is shown for the empty field, and the dialog stays visible
        // so the value can be corrected.
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0].text, "Please, enter a value into the 'Selection Value' field between 1 and 7.");
        EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Critical);
        EXPECT_EQ(configuration.codecparams.jpeg.pt, 1) << "nothing stored";
        Control<CEditEx>(d, ControlNames::Codec::kSelectionValue).setText("5");
        Click(d, ControlNames::kOk);
    };
    EXPECT_EQ(jpeg.DoModal(), QDialog::Accepted);
    EXPECT_EQ(configuration.codecparams.jpeg.sv, 5);
    EXPECT_EQ(configuration.codecparams.jpeg.pt, 2);
}

TEST_F(CodecPageTest, JpegLsOptionsFollowTheirCheckBoxAndAreWrittenWhenDisabled)
{
    Dicom::DcmJpegLsParams& params = configuration.codecparams.jpegls;
    // t2 is seeded and never edited, so it must survive OK with the options switched off.
    params.t2 = 11;
    CCodecJPEGLSDlg dialog(prompter, configuration);
    const ControlName options[] = {ControlNames::Codec::kT1, ControlNames::Codec::kT2, ControlNames::Codec::kT3,
                                   ControlNames::Codec::kReset, ControlNames::Codec::kLimit};
    prompter.onExec = [&](QDialog& d) {
        // The five option edits start disabled, matching the stored optionsenabled, and the check
        // box switches them together.
        for (ControlName id : options)
            EXPECT_FALSE(Control<CEditEx>(d, id).isEnabled()) << id.name;
        QCheckBox& enabled = Control<QCheckBox>(d, ControlNames::Codec::kOptionsEnabled);
        enabled.click();
        for (ControlName id : options)
            EXPECT_TRUE(Control<CEditEx>(d, id).isEnabled()) << id.name;
        TestSupport::SaveScreenshot(d, "codec-jpegls-dialog");
        // What the reader would drop cannot be entered.
        EXPECT_FALSE(Control<CEditEx>(d, ControlNames::Codec::kT1).IsValidText("129"));
        EXPECT_TRUE(Control<CEditEx>(d, ControlNames::Codec::kT1).IsValidText("128"));
        EXPECT_FALSE(Control<CEditEx>(d, ControlNames::Codec::kReset).IsValidText("256"));
        EXPECT_TRUE(Control<CEditEx>(d, ControlNames::Codec::kReset).IsValidText("255"));
        EXPECT_FALSE(Control<CEditEx>(d, ControlNames::Codec::kLimit).IsValidText("129"));
        EXPECT_FALSE(Control<CEditEx>(d, ControlNames::Codec::kFragmentSize).IsValidText("65537"));
        EXPECT_TRUE(Control<CEditEx>(d, ControlNames::Codec::kFragmentSize).IsValidText("65536"));
        // Limit is typed while enabled, then the box is cleared; OK still stores 100, so disabled
        // options are written, not skipped.
        Control<CEditEx>(d, ControlNames::Codec::kLimit).setText("100");
        enabled.click();
        EXPECT_FALSE(Control<CEditEx>(d, ControlNames::Codec::kLimit).isEnabled());
        Click(d, ControlNames::kOk);
    };
    EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_FALSE(params.optionsenabled);
    EXPECT_EQ(params.t2, 11);
    EXPECT_EQ(params.limit, 100);
}

TEST_F(CodecPageTest, Jpeg2000AndRleDialogsStoreEveryField)
{
    CCodecJ2KDlg j2k(prompter, configuration);
    prompter.onExec = [&](QDialog& d) {
        // The dialog opens on an untouched configuration, so the stored UID choice shows as
        // "Automatic".
        EXPECT_EQ(Control<QComboBox>(d, ControlNames::Codec::kUidCreation).currentText(), "Automatic");
        // One past the largest accepted fragment size; the largest itself is typed at the next
        // edit and stored.
        EXPECT_FALSE(Control<CEditEx>(d, ControlNames::Codec::kFragmentSize).IsValidText("1073741825"));
        TestSupport::SaveScreenshot(d, "codec-j2k-dialog");
        Control<QComboBox>(d, ControlNames::Codec::kUidCreation).setCurrentIndex(2);
        Control<QCheckBox>(d, ControlNames::Codec::kCreateOffsetTable).setChecked(false);
        Control<QCheckBox>(d, ControlNames::Codec::kSecondaryCapture).setChecked(true);
        Control<CEditEx>(d, ControlNames::Codec::kFragmentSize).setText("1073741824");
        Control<QCheckBox>(d, ControlNames::Codec::kIgnoreOffsetTable).setChecked(true);
        Click(d, ControlNames::kOk);
    };
    EXPECT_EQ(j2k.DoModal(), QDialog::Accepted);
    const auto& k = configuration.codecparams.jpeg2000;
    EXPECT_EQ(k.uidcreation, 2);
    EXPECT_FALSE(k.createoffsettable);
    EXPECT_TRUE(k.secondarycapture);
    EXPECT_EQ(k.fragmentsize, 1073741824);
    EXPECT_TRUE(k.ignoreoffsettable);

    CCodecRLEDlg rle(prompter, configuration);
    prompter.onExec = [&](QDialog& d) {
        TestSupport::SaveScreenshot(d, "codec-rle-dialog");
        Control<QCheckBox>(d, ControlNames::Codec::kCreateUid).setChecked(true);
        Control<QCheckBox>(d, ControlNames::Codec::kSecondaryCapture).setChecked(true);
        Control<QCheckBox>(d, ControlNames::Codec::kCreateOffsetTable).setChecked(false);
        // An empty fragment size is stored as 0, replacing the 77 seeded before the run.
        Control<CEditEx>(d, ControlNames::Codec::kFragmentSize).setText(""); // empty: 0
        Control<QCheckBox>(d, ControlNames::Codec::kReverseByteOrder).setChecked(true);
        Click(d, ControlNames::kOk);
    };
    // Seeded just before DoModal so a 0 after OK can only come from the empty field, not from a
    // value left in place.
    configuration.codecparams.rle.fragmentSize = 77;
    EXPECT_EQ(rle.DoModal(), QDialog::Accepted);
    const auto& r = configuration.codecparams.rle;
    EXPECT_TRUE(r.createSOPInstanceUID);
    EXPECT_TRUE(r.convertToSC);
    EXPECT_FALSE(r.createOffsetTable);
    EXPECT_EQ(r.fragmentSize, 0u);
    EXPECT_TRUE(r.reverseDecompressionByteOrder);
}
