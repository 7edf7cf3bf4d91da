// The regular-expression tester on the offscreen platform: Enter runs the test, the result
// fields, errors, and which texts go back to the caller.

#include <filesystem>

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/dialogs/CRegexTestDlg.h"
#include "support/GuiTestSupport.h"
#include "configurator/ui/controls/ControlNames.h"

namespace {

// Only makes sure the GUI application exists; each test builds its own dialog.
struct CRegexTestDlgTest : testing::Test {
    void SetUp() override { TestSupport::EnsureGuiApplication(); }
};

// Pointers to controls owned by the dialog, so they are valid only while that dialog lives.
struct Fields {
    CEditEx* input;
    CEditEx* expression;
    CEditEx* format;
    QPlainTextEdit* matches;
    CEditEx* replacement;
    QPushButton* test;
    QPushButton* close;
};

// Looks each control up by its object name; a name that is not found gives a null pointer.
Fields Find(CRegexTestDlg& d)
{
    return {d.findChild<CEditEx*>(ControlNames::RegexTest::kInput.name),
            d.findChild<CEditEx*>(ControlNames::RegexTest::kExpression.name),
            d.findChild<CEditEx*>(ControlNames::RegexTest::kFormat.name),
            d.findChild<QPlainTextEdit*>(ControlNames::RegexTest::kMatches.name),
            d.findChild<CEditEx*>(ControlNames::RegexTest::kReplacement.name),
            d.findChild<QPushButton*>(ControlNames::RegexTest::kTest.name),
            d.findChild<QPushButton*>(ControlNames::RegexTest::kClose.name)};
}

TEST_F(CRegexTestDlgTest, EnterRunsTheTest)
{
    // The constructor takes the expression and the format; the input starts empty.
    CRegexTestDlg dialog("\\d+", "#");
    dialog.show();
    const Fields f = Find(dialog);
    EXPECT_TRUE(f.test->isDefault());
    EXPECT_EQ(f.input->maxLength(), 32767);
    EXPECT_TRUE(f.matches->isReadOnly());
    EXPECT_TRUE(f.replacement->isReadOnly());

    f.input->setText("12 ab 345");
    f.input->setFocus();
    // Return in the input field runs the test because the Test button is the default button.
    QTest::keyClick(f.input, Qt::Key_Return);
    // "\\d+" on "12 ab 345" finds "12" and "345", listed from 1, one per line, and replacing each
    // with "#" gives "# ab #".
    EXPECT_EQ(f.matches->toPlainText(), "1: 12\n2: 345");
    EXPECT_EQ(f.replacement->text(), "# ab #");
    EXPECT_TRUE(dialog.isVisible()) << "Enter tests, it does not close";

    // An error empties the replacement of the run before.
    f.expression->setText("(\\d");
    // The unbalanced group makes the match list report an error instead of matches.
    f.test->click();
    EXPECT_TRUE(f.matches->toPlainText().startsWith("Regex error (")) << f.matches->toPlainText().toStdString();
    EXPECT_EQ(f.replacement->text(), "");

    // A match that cuts a two-byte character is shown, not dropped.
    f.input->setText(QString::fromUtf8("\xC3\xA9"));
    f.expression->setText(".");
    f.test->click();
    // Both matches hold only part of the character, and each part is still listed, shown as a
    // replacement character.
    EXPECT_EQ(f.matches->toPlainText(), QString::fromUtf8("1: \xEF\xBF\xBD\n2: \xEF\xBF\xBD"));
}

TEST_F(CRegexTestDlgTest, CloseHandsTheTextsBackEscapeKeepsTheCallers)
{
    {
        CRegexTestDlg dialog("", "fmt");
        dialog.show();
        const Fields f = Find(dialog);
        EXPECT_EQ(f.expression->text(), "");
        EXPECT_EQ(f.format->text(), "fmt");
        f.expression->setText("[0-9]");
        f.format->setText("<$&>");
        // Close accepts, and the getters return the texts as edited in the dialog.
        f.close->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.GetExpression(), "[0-9]");
        EXPECT_EQ(dialog.GetFormat(), "<$&>");
    }
    {
        CRegexTestDlg dialog("a+", "");
        dialog.show();
        const Fields f = Find(dialog);
        f.expression->setText("b+");
        f.format->setText("x");
        // Escape in the expression field rejects, so the getters return the constructor's texts
        // and the edits are lost.
        QTest::keyClick(f.expression, Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.GetExpression(), "a+");
        EXPECT_EQ(dialog.GetFormat(), "");
    }
}

TEST_F(CRegexTestDlgTest, Screenshot)
{
    // The second digit is optional, so "456" is split into the matches "45" and "6".
    CRegexTestDlg dialog("(\\d)(\\d)?", "<$2$1>");
    dialog.show();
    const Fields f = Find(dialog);
    f.input->setText("1 23 and 456 7");
    f.test->click();
    // SaveScreenshot returns the path it wrote, which must exist afterwards.
    EXPECT_TRUE(std::filesystem::exists(TestSupport::SaveScreenshot(dialog, "configurator-regex-tester")));
}

} // namespace
