// The wizard's title label: font, colours and alignment from its style flags.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "configurator/ui/controls/CFontStatic.h"
#include "support/GuiTestSupport.h"

namespace {

struct CFontStaticTest : testing::Test {
    void SetUp() override { TestSupport::EnsureGuiApplication(); }
};

TEST_F(CFontStaticTest, StyleFlags)
{
    CFontStatic label;
    // With no style set, the text is aligned to the left.
    EXPECT_EQ(label.TextAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);

    label.SetFontStyle("DejaVu Sans", 17, QColor(1, 182, 232), CFontStatic::kBold | CFontStatic::kAntialiased);
    QFont font = label.PaintFont();
    EXPECT_EQ(font.pixelSize(), 17);
    // The bold flag gives the `Black` weight, not `QFont::Bold`.
    EXPECT_EQ(font.weight(), QFont::Black);
    EXPECT_FALSE(font.italic());
    // Only the antialias bit is compared, because other strategy bits may also be set.
    EXPECT_EQ(font.styleStrategy() & QFont::PreferAntialias, QFont::PreferAntialias);

    // Styles only switch on; the alignment is set anew each time (centred wins over right).
    label.SetFontStyle("DejaVu Sans", 14, Qt::black,
                       CFontStatic::kItalic | CFontStatic::kUnderline | CFontStatic::kStrikeOut |
                           CFontStatic::kCentred | CFontStatic::kRight);
    font = label.PaintFont();
    // The weight is still `Black` without the bold flag, so the earlier style carries over.
    EXPECT_EQ(font.weight(), QFont::Black);
    EXPECT_TRUE(font.italic() && font.underline() && font.strikeOut());
    EXPECT_EQ(label.TextAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    label.SetFontStyle("DejaVu Sans", 14, Qt::black, CFontStatic::kRight);
    EXPECT_EQ(label.TextAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // Flags of 0 turn the alignment back to left while the earlier font styles stay on.
    label.SetFontStyle("DejaVu Sans", 14, Qt::black, 0);
    EXPECT_EQ(label.TextAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

TEST_F(CFontStaticTest, PaintsItsColoursAndSurvivesAPress)
{
    // The layout and labels are created with the window as parent, so the window deletes them.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* title = new CFontStatic(&window);
    title->setText("Welcome to the configuration wizard");
    title->SetFontStyle("DejaVu Sans", 17, QColor(1, 182, 232), CFontStatic::kBold | CFontStatic::kAntialiased);
    title->SetBackgroundColor(Qt::white);
    auto* subtitle = new CFontStatic(&window);
    subtitle->setText("This wizard creates the configuration files of one router or of a pair of routers.");
    subtitle->SetFontStyle("DejaVu Sans", 14, QColor(1, 182, 232), CFontStatic::kAntialiased | CFontStatic::kCentred);
    subtitle->SetBackgroundColor(Qt::white);
    auto* plain = new CFontStatic(&window);
    plain->setText("Own background not set & no mnemonic");
    plain->SetFontStyle("DejaVu Sans", 12, Qt::black, CFontStatic::kRight | CFontStatic::kUnderline);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    layout->addWidget(plain);
    window.resize(420, 160);
    window.show();
    TestSupport::SaveScreenshot(window, "configurator-font-static");

    const QImage image = title->grab().toImage();
    // `grab` renders the label; a corner pixel away from the text shows the background colour that
    // was set.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
    // An exact colour match is needed for only one pixel anywhere, since antialiased glyph edges
    // are blended with the white background.
    bool coloured = false;
    for (int y = 0; y < image.height() && !coloured; ++y)
        for (int x = 0; x < image.width() && !coloured; ++x)
            coloured = image.pixelColor(x, y) == QColor(1, 182, 232);
    EXPECT_TRUE(coloured) << "the text is painted in its colour";
    // With no background of its own, the label's corner shows its palette's `Button` colour.
    EXPECT_EQ(plain->grab().toImage().pixelColor(1, 1), plain->palette().color(QPalette::Button));

    // Moving the window is the window system's business; offscreen the press only must not fail.
    QTest::mousePress(title, Qt::LeftButton);
    QTest::mouseRelease(title, Qt::LeftButton);
}

} // namespace
