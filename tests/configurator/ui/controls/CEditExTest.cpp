// The filtered edit field on the offscreen platform: typing, paste, cut, delete and texts set from
// code all go through the filter; refused keys beep, a refused paste does not.

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "configurator/ui/controls/CEditEx.h"
#include "support/GuiTestSupport.h"

namespace {

// Counts refusals in place of sounding a beep, so tests can check exactly which refused actions
// would have beeped.
struct CountingEdit : CEditEx {
    void Beep() override { ++beeps; }
    int beeps = 0;
};

using Arrange = std::function<void(CEditEx&)>;

// The bounds are captured by copy, so the returned setter stays usable after this call; the mode
// is set before the range.
Arrange Integer(std::int64_t minimum, std::int64_t maximum)
{
    return [=](CEditEx& edit) {
        edit.SetMode(1);
        edit.SetRange(minimum, maximum);
    };
}

// Sets mode 3 and then the number of decimals; the cases below show what a given count lets
// through.
Arrange Fraction(std::uint64_t decimals)
{
    return [=](CEditEx& edit) {
        edit.SetMode(3);
        edit.SetDecimals(decimals);
    };
}

Arrange Hex()
{
    return [](CEditEx& edit) { edit.SetHexMode(); };
}

struct CEditExTest : testing::Test {
    void SetUp() override { TestSupport::EnsureGuiApplication(); }

    // A shown field, set up and holding start with the cursor at its end.
    std::unique_ptr<CountingEdit> Make(const Arrange& arrange, const QString& start = {})
    {
        // The setter runs before `setText`, so the start text is checked under the final rules;
        // `show` and `setFocus` let the simulated keys reach the field.
        auto edit = std::make_unique<CountingEdit>();
        arrange(*edit);
        edit->setText(start);
        edit->show();
        edit->setFocus();
        return edit;
    }
};

TEST_F(CEditExTest, TypingStopsAtTheFirstRefusedKeyWithABeep)
{
    struct Case {
        const char* name;
        Arrange arrange;
        QString typed;
        QString shown;
        int beeps;
    };
    // Worked example for the first case: "7000" stays within [0, 65535], the last "0" would make
    // 70000, so that key is refused with one beep. In [204800, 2147483647] every prefix from "2"
    // up to "20480" is below the minimum, so all six keys are refused and there are six beeps.
    const Case cases[] = {
        {"70000 in [0, 65535]", Integer(0, 65535), "70000", "7000", 1},
        {"minus sign with minimum 0", Integer(0, 65535), "-", "", 1},
        {"lone minus in [-5, 5]", Integer(-5, 5), "-", "-", 0},
        {"-6 in [-5, 5]", Integer(-5, 5), "-6", "-", 1},
        {"no in-between state above 9", Integer(204800, 2147483647), "204800", "", 6},
        {"3.141 with two decimals", Fraction(2), "3.141", "3.14", 1},
        {"two points", Fraction(0), "1.2.3", "1.23", 1},
        {"hex digits", Hex(), "00Fg", "00F", 1},
        {"hex limit of four", Hex(), "00Ff1", "00Ff", 1},
    };
    for (const Case& c : cases) {
        // A fresh field per case keeps each case's text and beep count separate.
        auto edit = Make(c.arrange);
        // Each key is judged against the text so far; a refused key is dropped and later keys are
        // still tried, which is how "1.2.3" ends as "1.23" and a later digit can still get in.
        QTest::keyClicks(edit.get(), c.typed);
        EXPECT_EQ(edit->text(), c.shown) << c.name;
        EXPECT_EQ(edit->beeps, c.beeps) << c.name;
    }
}

TEST_F(CEditExTest, TypingAndPasteGiveTheSameVerdict)
{
    struct Case {
        const char* name;
        Arrange arrange;
        QString start;
        QString inserted;
        bool accepted;
    };
    const Case cases[] = {
        {"digit in range", Integer(0, 65535), "6553", "5", true},
        {"digit past the maximum", Integer(0, 65535), "6553", "6", false},
        {"letter in a number", Integer(0, 65535), "12", "a", false},
        {"minus in [-5, 5]", Integer(-5, 5), "", "-", true},
        {"third decimal", Fraction(2), "3.14", "1", false},
        {"second point", Fraction(0), "3.1", ".", false},
        {"hex letter", Hex(), "00F", "f", true},
        {"not a hex digit", Hex(), "00F", "x", false},
    };
    for (const Case& c : cases) {
        // The expected text is the start plus the insertion when it is accepted, and the unchanged
        // start when it is refused.
        const QString after = c.accepted ? c.start + c.inserted : c.start;
        auto typed = Make(c.arrange, c.start);
        QTest::keyClicks(typed.get(), c.inserted);
        EXPECT_EQ(typed->text(), after) << "typed: " << c.name;
        EXPECT_EQ(typed->beeps, c.accepted ? 0 : 1) << "typed: " << c.name;

        auto pasted = Make(c.arrange, c.start);
        QApplication::clipboard()->setText(c.inserted);
        // Ctrl+V goes through the key path, so the zero expected beeps shows that paste is judged
        // without the key beep.
        QTest::keyClick(pasted.get(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(pasted->text(), after) << "pasted: " << c.name;
        EXPECT_EQ(pasted->beeps, 0) << "a refused paste is silent: " << c.name;
    }
}

TEST_F(CEditExTest, PasteOfAWholeTextIsRefusedOrCutToTheLimit)
{
    auto number = Make(Integer(0, 65535));
    QApplication::clipboard()->setText("12a4");
    // "12a4" is refused as a whole; the valid prefix "12" is not kept.
    number->paste();
    EXPECT_EQ(number->text(), "");
    QApplication::clipboard()->setText("70000");
    number->paste();
    EXPECT_EQ(number->text(), "") << "pasted whole, refused whole";

    auto hex = Make(Hex());
    QApplication::clipboard()->setText("ABCDEF");
    // The length limit cuts the paste, unlike the content checks above that refuse it whole.
    hex->paste();
    EXPECT_EQ(hex->text(), "ABCD") << "cut to the field's limit of four";
}

TEST_F(CEditExTest, DeleteBackspaceAndCutRefusedWhenTheRestFails)
{
    // In [10, 100] removing any digit of 15 leaves a number below the minimum.
    auto edit = Make(Integer(10, 100), "15");
    // Backspace at the end would leave "1", below the minimum of 10.
    QTest::keyClick(edit.get(), Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "15");
    edit->setCursorPosition(0);
    // With the cursor at the start, Delete would leave "5", also below 10.
    QTest::keyClick(edit.get(), Qt::Key_Delete);
    EXPECT_EQ(edit->text(), "15");
    EXPECT_EQ(edit->beeps, 2);

    // A marker text in the clipboard shows whether the refused cut copied anything.
    QApplication::clipboard()->setText("clipboard");
    edit->setSelection(0, 1);
    QTest::keyClick(edit.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "15");
    EXPECT_EQ(QApplication::clipboard()->text(), "clipboard") << "a refused cut copies nothing";
    EXPECT_EQ(edit->beeps, 3);
    // The same first digit is selected again so that the menu-style `cut()` is tested on the same
    // refused removal.
    edit->setSelection(0, 1);
    edit->cut(); // the context menu's Cut
    EXPECT_EQ(edit->text(), "15");
    EXPECT_EQ(edit->beeps, 3) << "only keys beep";

    // Removing the 0 of 100 leaves 10: allowed.
    auto hundred = Make(Integer(10, 100), "100");
    // Selects the last character, the final "0" of "100".
    hundred->setSelection(2, 1);
    QTest::keyClick(hundred.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(hundred->text(), "10");
    EXPECT_EQ(QApplication::clipboard()->text(), "0");
    EXPECT_EQ(hundred->beeps, 0);
}

TEST_F(CEditExTest, TextsSetFromCodeGoThroughTheFilter)
{
    auto edit = Make(Integer(0, 65535));
    // 70000 is above 65535, so the field stays empty, and an empty field reads back as 0.
    edit->SetValue(70000);
    EXPECT_EQ(edit->text(), "") << "a value out of range leaves an empty field empty";
    EXPECT_EQ(edit->GetValue(), 0u);
    // Calling `setText` through the `CEditEx` type is filtered too; the ten-digit number is above
    // the maximum.
    edit->setText("9999999999");
    EXPECT_EQ(edit->text(), "");
    edit->SetValue(104);
    EXPECT_EQ(edit->text(), "104");
    EXPECT_EQ(edit->GetValue(), 104u);

    // Past the filter (a QLineEdit pointer): the refused text is put back at once.
    QLineEdit* plain = edit.get();
    // `QLineEdit::setText` is not virtual, so this call bypasses any `setText` that `CEditEx`
    // declares itself; the test expects "104" to be back right after the call.
    plain->setText("12a");
    EXPECT_EQ(edit->text(), "104");
    plain->setText("");
    EXPECT_EQ(edit->text(), "") << "an empty text is always accepted";

    auto hex = Make(Hex());
    hex->SetValue(16);
    // 16 is shown as four hexadecimal digits with leading zeros: 0x10 gives "0010".
    EXPECT_EQ(hex->text(), "0010");
    hex->setText("00Ff");
    // Mixed case is read as one hexadecimal number: 0xFF is 255.
    EXPECT_EQ(hex->GetValue(), 255u);
}

TEST_F(CEditExTest, RangeThatCannotBeSetChangesNothing)
{
    auto edit = Make(Integer(0, 100));
    // Both a range with equal bounds and one with its bounds reversed are refused, so the minimum
    // must be strictly below the maximum.
    edit->SetRange(5, 5);
    edit->SetRange(7, 1);
    EXPECT_EQ(edit->Filter().GetMinimum(), 0);
    EXPECT_EQ(edit->Filter().GetMaximum(), 100);
}

TEST_F(CEditExTest, AllowedCharactersAndNoBeepWhenSwitchedOff)
{
    auto edit = Make([](CEditEx& e) {
        e.SetAlphanumeric();
        e.AddAllowedChars(u"_");
        e.setMaxLength(16);
    });
    edit->SetBeep(false);
    QTest::keyClicks(edit.get(), "STORE-SCP_1 x");
    // "-" and the space are refused while letters, digits and the added "_" pass; the 11
    // characters left fit within the length of 16.
    EXPECT_EQ(edit->text(), "STORESCP_1x");
    // With the beep switched off, the refused keys never reach `Beep`.
    EXPECT_EQ(edit->beeps, 0);
}

} // namespace
