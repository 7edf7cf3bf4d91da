// The attribute condition dialog on the offscreen platform: a new condition and the enabling by
// type, what existing conditions show, OK with its first failure and what it writes, the
// expression tester, and screenshots of every type.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include "Dicom/attributes/conditions/DcmAttributeConditionCompare.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionExists.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionReceivingAE.h"
#include "configurator/ui/dialogs/CAttributeConditionDlg.h"
#include "configurator/ui/controls/CEditEx.h"
#include "Dicom/core/DcmUtils.h"
#include "configurator/ui/dialogs/CRegexTestDlg.h"
#include "support/GuiTestSupport.h"
#include "configurator/ui/controls/ControlNames.h"

using Answer = Prompter::Answer;
using Condition = Dicom::DcmAttributeCondition;

using TestSupport::FindControl;

namespace {

// Text fails through ASSERT when the edit is missing or did not keep the text, which catches a max
// length or validator that cuts it. A fatal assertion inside a void helper returns only from the
// helper, so the calling test still runs on.
void Text(CEditEx* edit, const QString& text)
{
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
    ASSERT_EQ(edit->text(), text);
}

// The combo indexes 0 to 3 follow the order checked in the first test: "Tag exists", "Tag
// matches", "Sending AE", "Receiving AE". The screenshot loop compares them with Condition::Exists
// and Condition::Compare, so it counts on the enum having the same order.
void Type(QWidget& dialog, int type)
{
    FindControl<QComboBox>(dialog, ControlNames::Condition::kType)->setCurrentIndex(type);
}

// The enabled state of the controls, in this order: description, "Condition is true", regular
// expression, pattern, tag group, tag element, "In sequence", sequence group, sequence element,
// item, Test, OK; as a string of 0 and 1.
std::string Enabled(QWidget& d)
{
    std::string s;
    namespace Names = ControlNames::Condition;
    namespace Address = ControlNames::TagAddress;
    // The order of this list fixes the position of each digit in every expected string below. In
    // "110011100001", for example, the eleventh digit is Test and the twelfth is OK, so adding or
    // moving an id here shifts all of them.
    for (ControlName id : {Names::kDescription, Names::kIsTrue, Names::kIsRegex, Names::kPattern, Address::kTagGroup,
                           Address::kTagElement, Address::kInSequence, Address::kSeqGroup, Address::kSeqElement,
                           Address::kItem, Names::kTest, ControlNames::kOk})
        s += FindControl<QWidget>(d, id)->isEnabled() ? '1' : '0';
    return s;
}

// A condition that no class of the library has.
struct StrangeCondition : Condition {
    // check always answers false, and load and save report success without touching the node.
    // getType is the only part that differs from a library condition.
    bool check(AssociationNumber, DcmDataset*, const std::string&, const std::string&) const override { return false; }
    // 9 is not one of the four combo entries, so the dialog treats the condition as unknown; the
    // last case of ExistingConditionsShowTheirValues checks this.
    Type getType() const override { return static_cast<Type>(9); }
    bool load(TiXmlNode*) override { return true; }
    bool save(TiXmlNode*) const override { return true; }
};

// SetUp makes sure a GUI application exists before any widget is built, and every test gets a
// fresh FakePrompter with no messages or answers.
struct CAttributeConditionDlgTest : testing::Test {
    void SetUp() override { TestSupport::EnsureGuiApplication(); }
    TestSupport::FakePrompter prompter;
};

TEST_F(CAttributeConditionDlgTest, NewConditionEnablesTheFieldsOfTheChosenType)
{
    // Without a condition the dialog has no type chosen (index -1) and fills in the defaults
    // checked below: "Condition is true" checked and item "1".
    CAttributeConditionDlg dialog(prompter);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Attribute Condition");
    auto* type = FindControl<QComboBox>(dialog, ControlNames::Condition::kType);
    ASSERT_EQ(type->count(), 4);
    EXPECT_EQ(type->itemText(0), "Tag exists");
    EXPECT_EQ(type->itemText(1), "Tag matches");
    EXPECT_EQ(type->itemText(2), "Sending AE");
    EXPECT_EQ(type->itemText(3), "Receiving AE");
    EXPECT_EQ(type->currentIndex(), -1);
    EXPECT_TRUE(type->isEnabled());
    EXPECT_TRUE(FindControl<QCheckBox>(dialog, ControlNames::Condition::kIsTrue)->isChecked());
    EXPECT_EQ(FindControl<CEditEx>(dialog, ControlNames::TagAddress::kItem)->text(), "1");
    EXPECT_EQ(FindControl<CEditEx>(dialog, ControlNames::Condition::kDescription)->maxLength(), 256);
    EXPECT_EQ(FindControl<CEditEx>(dialog, ControlNames::Condition::kPattern)->maxLength(), 10000);

    // Each step: a type (-1: keep) and "In sequence", then the enabling.
    struct Step {
        int type;
        bool inSequence;
        const char* enabled;
    };
    // The steps build on each other, because each one sets "In sequence" after the type. {0,
    // false} gives "110011100001": the tag address is on, while regex, pattern, the sequence
    // fields and Test are off. {0, true} then also turns on the sequence group, element and item,
    // giving "110011111101". The AE types 2 and 3 switch off the whole tag address whatever the
    // box says.
    const Step steps[] = {
        {-1, false, "000000000010"}, // only the type box and Test
        {0, false, "110011100001"},  {0, true, "110011111101"}, {1, true, "111111111111"},
        {1, false, "111111100011"},  {2, true, "111100000011"}, {3, false, "111100000011"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.type) + (s.inSequence ? " in sequence" : ""));
        // -1 keeps the current type, which at first is none.
        if (s.type >= 0)
            Type(dialog, s.type);
        FindControl<QCheckBox>(dialog, ControlNames::TagAddress::kInSequence)->setChecked(s.inSequence);
        EXPECT_EQ(Enabled(dialog), s.enabled);
    }

    // The item field takes 1 to 999 only.
    auto* item = FindControl<CEditEx>(dialog, ControlNames::TagAddress::kItem);
    // Type 0 with "In sequence" checked enables the item field before keys are typed into it, as
    // the steps above show.
    Type(dialog, 0);
    FindControl<QCheckBox>(dialog, ControlNames::TagAddress::kInSequence)->setChecked(true);
    item->setText(QString());
    // The keys are checked one at a time. "0" alone is outside 1 to 999 and is refused; then "1",
    // "10" and "100" pass; the last "0" would make 1000 and is refused, which leaves "100".
    QTest::keyClicks(item, "01000");
    EXPECT_EQ(item->text(), "100");
}

TEST_F(CAttributeConditionDlgTest, ExistingConditionsShowTheirValues)
{
    // Regex is switched on for an Exists condition here, so the dialog can be seen not to carry
    // that flag over for this type.
    Dicom::DcmAttributeConditionExists exists;
    exists.setDescription("in item 2");
    exists.setTagKey(DCM_PatientID);
    exists.setSeqKey(DCM_OtherPatientIDsSequence);
    exists.setSeqItem(2);
    exists.setIsRegex(true);
    exists.setIsTrue(false);
    {
        // Each dialog lives in its own block, so it is destroyed before the next condition is
        // shown.
        CAttributeConditionDlg dialog(prompter, &exists);
        dialog.show();
        EXPECT_EQ(FindControl<QComboBox>(dialog, ControlNames::Condition::kType)->currentIndex(), 0);
        EXPECT_FALSE(FindControl<QComboBox>(dialog, ControlNames::Condition::kType)->isEnabled())
            << "the type of a condition stays";
        EXPECT_EQ(FindControl<CEditEx>(dialog, ControlNames::Condition::kDescription)->text(), "in item 2");
        EXPECT_FALSE(FindControl<QCheckBox>(dialog, ControlNames::Condition::kIsTrue)->isChecked());
        EXPECT_FALSE(FindControl<QCheckBox>(dialog, ControlNames::Condition::kIsRegex)->isChecked())
            << "no regular expression for Tag exists";
        // The tag is shown as four-digit hex group and element fields, and the dictionary name
        // goes into the label next to them.
        EXPECT_EQ(FindControl<CEditEx>(dialog, ControlNames::TagAddress::kTagGroup)->text(), "0010");
        EXPECT_EQ(FindControl<CEditEx>(dialog, ControlNames::TagAddress::kTagElement)->text(), "0020");
        EXPECT_EQ(FindControl<QLabel>(dialog, ControlNames::TagAddress::kTagName)->text(), "PatientID");
        EXPECT_TRUE(FindControl<QCheckBox>(dialog, ControlNames::TagAddress::kInSequence)->isChecked());
        EXPECT_EQ(FindControl<CEditEx>(dialog, ControlNames::TagAddress::kSeqGroup)->text(), "0010");
        EXPECT_EQ(FindControl<CEditEx>(dialog, ControlNames::TagAddress::kSeqElement)->text(), "1002");
        EXPECT_EQ(FindControl<QLabel>(dialog, ControlNames::TagAddress::kSeqName)->text(), "OtherPatientIDsSequence");
        EXPECT_EQ(FindControl<CEditEx>(dialog, ControlNames::TagAddress::kItem)->text(), "2")
            << "the stored number itself";
        // The same enabling as the step {0, true} of a new condition, except that the type combo
        // is now disabled; the combo is not part of the string.
        EXPECT_EQ(Enabled(dialog), "110011111101");
    }

    Dicom::DcmAttributeConditionReceivingAE receiving;
    receiving.setIsRegex(true);
    receiving.setMatch("^ARCHIVE$");
    {
        // No show() here: the controls are filled at construction and read without the window
        // being visible.
        CAttributeConditionDlg dialog(prompter, &receiving);
        EXPECT_EQ(FindControl<QComboBox>(dialog, ControlNames::Condition::kType)->currentIndex(), 3);
        EXPECT_TRUE(FindControl<QCheckBox>(dialog, ControlNames::Condition::kIsRegex)->isChecked());
        EXPECT_EQ(FindControl<CEditEx>(dialog, ControlNames::Condition::kPattern)->text(), "^ARCHIVE$");
        // AE conditions have no tag address, so the group field stays empty.
        EXPECT_EQ(FindControl<CEditEx>(dialog, ControlNames::TagAddress::kTagGroup)->text(), "");
    }

    StrangeCondition strange;
    {
        // An unknown type leaves the combo at -1 and puts the error text into the description
        // instead of the stored one.
        CAttributeConditionDlg dialog(prompter, &strange);
        EXPECT_EQ(FindControl<QComboBox>(dialog, ControlNames::Condition::kType)->currentIndex(), -1);
        EXPECT_EQ(FindControl<CEditEx>(dialog, ControlNames::Condition::kDescription)->text(),
                  "ERROR: unknown condition type");
        EXPECT_EQ(Enabled(dialog), "000000000010") << "only Cancel leaves it";
    }
}

TEST_F(CAttributeConditionDlgTest, OkShowsTheFirstFailureAndWritesOnlyWhenAllPass)
{
    // The stored values "CT", sequence and item 1 are what the failed OK clicks below must leave
    // untouched.
    Dicom::DcmAttributeConditionCompare compare;
    compare.setTagKey(DCM_Modality);
    compare.setMatch("CT");
    compare.setSeqKey(DCM_OtherPatientIDsSequence);
    compare.setSeqItem(1);
    CAttributeConditionDlg dialog(prompter, &compare);
    dialog.show();
    // Three inputs are wrong at once: an empty pattern and tag 0000,0000, together with a changed
    // description. The messages show the order of the checks: pattern first, then tag.
    Text(FindControl<CEditEx>(dialog, ControlNames::Condition::kPattern), "");
    Text(FindControl<CEditEx>(dialog, ControlNames::TagAddress::kTagGroup), "0000");
    Text(FindControl<CEditEx>(dialog, ControlNames::TagAddress::kTagElement), "0000");
    Text(FindControl<CEditEx>(dialog, ControlNames::Condition::kDescription), "changed");
    FindControl<QPushButton>(dialog, ControlNames::kOk)->click();
    // Only one message appears for three problems, because OK stops at the first failed check.
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Please, enter a pattern to be matched with the attribute value.");
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Critical);
    // The dialog stays open and nothing is written; the description is still the empty one stored
    // before.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(compare.getDescription(), "");

    Text(FindControl<CEditEx>(dialog, ControlNames::Condition::kPattern), "MR");
    FindControl<QPushButton>(dialog, ControlNames::kOk)->click();
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(prompter.messages[1].text, "Please, enter a valid attribute tag.");
    // The match is still "CT", so the second failed OK wrote nothing either.
    EXPECT_EQ(compare.getMatch(), "CT");

    // Clearing "In sequence" stores no sequence and item 0.
    Text(FindControl<CEditEx>(dialog, ControlNames::TagAddress::kTagGroup), "0008");
    Text(FindControl<CEditEx>(dialog, ControlNames::TagAddress::kTagElement), "0060");
    FindControl<QCheckBox>(dialog, ControlNames::TagAddress::kInSequence)->setChecked(false);
    FindControl<QPushButton>(dialog, ControlNames::kOk)->click();
    // No new message means every check passed. The dialog is accepted, and all fields are written
    // in the same step.
    EXPECT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(compare.getDescription(), "changed");
    EXPECT_EQ(compare.getMatch(), "MR");
    // With the box cleared the stored sequence is Dicom::kNoTagKey and the item is 0, even though
    // the item field still shows 1.
    EXPECT_EQ(compare.getSeqKey(), Dicom::kNoTagKey);
    EXPECT_EQ(compare.getSeqItem(), 0);
}

TEST_F(CAttributeConditionDlgTest, NewConditionComesFromTheFactoryAfterOk)
{
    // No condition is passed in; CreateCondition builds one from the accepted fields after
    // DoModal.
    CAttributeConditionDlg dialog(prompter);
    // DoModal shows the dialog through the prompter, which runs this script in place of a user.
    prompter.onExec = [&](QDialog&) {
        FindControl<QPushButton>(dialog, ControlNames::kOk)->click(); // disabled: nothing happens
        // Sending AE enables OK, but the pattern is still empty. That click gives the single
        // message counted below, and the third click passes.
        Type(dialog, 2);
        FindControl<QPushButton>(dialog, ControlNames::kOk)->click();
        Text(FindControl<CEditEx>(dialog, ControlNames::Condition::kPattern), "MOD*");
        Text(FindControl<CEditEx>(dialog, ControlNames::Condition::kDescription), "from a modality");
        FindControl<QPushButton>(dialog, ControlNames::kOk)->click();
    };
    ASSERT_EQ(dialog.DoModal(), QDialog::Accepted);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Please, enter a pattern to be matched with the AE title.");
    const auto condition = dialog.CreateCondition();
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(condition->getType(), Condition::SendingAE);
    EXPECT_EQ(condition->getDescription(), "from a modality");
    EXPECT_TRUE(condition->isTrue());
    // The third argument is matched against the wildcard "MOD*": "MODALITY1" starts with MOD and
    // "CT1" does not. The dataset pointer is null here.
    EXPECT_TRUE(condition->check(0, nullptr, "MODALITY1", "ROUTER"));
    EXPECT_FALSE(condition->check(0, nullptr, "CT1", "ROUTER"));
}

TEST_F(CAttributeConditionDlgTest, TesterTakesThePatternAndGivesItBackOnYes)
{
    struct Case {
        const char* name;
        bool regexBox;
        bool close; // "Close", else Escape
        std::vector<Answer> answers;
        // asked: whether the "apply it?" question is put. applied: whether the tester's edited
        // expression ends up in the pattern field.
        bool asked;
        bool applied;
    };
    // The tester returns "^(CT|MR)$". Yes applies it, while No and Escape keep "^CT". The last
    // case shows the same flow runs with the regex box cleared.
    const Case cases[] = {
        {"Yes", true, true, {Answer::Yes}, true, true},
        {"No", true, true, {Answer::No}, true, false},
        {"Escape", true, false, {}, false, false},
        {"wildcard box, Yes", false, true, {Answer::Yes}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The prompter is shared by all cases, so its messages and queued answers are reset for
        // each one. The question takes its answer from this queue.
        prompter.messages.clear();
        prompter.answers.assign(c.answers.begin(), c.answers.end());
        CAttributeConditionDlg dialog(prompter);
        dialog.show();
        Type(dialog, 1);
        FindControl<QCheckBox>(dialog, ControlNames::Condition::kIsRegex)->setChecked(c.regexBox);
        Text(FindControl<CEditEx>(dialog, ControlNames::Condition::kPattern), "^CT");
        QString passed;
        // The hook catches the tester dialog. It records the expression handed in, changes it,
        // then closes with the Close button or with Escape.
        prompter.onExec = [&](QDialog& shown) {
            auto* tester = dynamic_cast<CRegexTestDlg*>(&shown);
            ASSERT_NE(tester, nullptr);
            auto* expression = tester->findChild<CEditEx*>(ControlNames::RegexTest::kExpression.name);
            passed = expression->text();
            expression->setText("^(CT|MR)$");
            if (c.close)
                tester->findChild<QPushButton*>(ControlNames::RegexTest::kClose.name)->click();
            else
                QTest::keyClick(expression, Qt::Key_Escape);
        };
        FindControl<QPushButton>(dialog, ControlNames::Condition::kTest)->click();
        EXPECT_EQ(passed, "^CT");
        // Only the Close path asks. Escape closes without a question, so the pattern stays as it
        // was.
        ASSERT_EQ(prompter.messages.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(prompter.messages[0].text, "The regular expression changed. Do you want to apply it?");
        }
        EXPECT_EQ(FindControl<CEditEx>(dialog, ControlNames::Condition::kPattern)->text(),
                  c.applied ? "^(CT|MR)$" : "^CT");
    }
}

TEST_F(CAttributeConditionDlgTest, Screenshots)
{
    {
        CAttributeConditionDlg dialog(prompter);
        dialog.show();
        // SaveScreenshot returns the path it wrote, and the test only checks that the file exists.
        EXPECT_TRUE(
            std::filesystem::exists(TestSupport::SaveScreenshot(dialog, "configurator-attribute-condition-new")));
    }
    Dicom::DcmAttributeConditionCompare compare;
    compare.setDescription("CT images in the first item");
    compare.setTagKey(DCM_Modality);
    compare.setSeqKey(DCM_OtherPatientIDsSequence);
    compare.setSeqItem(1);
    compare.setIsRegex(true);
    compare.setMatch("^CT$");
    {
        CAttributeConditionDlg dialog(prompter, &compare);
        dialog.show();
        EXPECT_TRUE(
            std::filesystem::exists(TestSupport::SaveScreenshot(dialog, "configurator-attribute-condition-edit")));
    }
    // The loop index doubles as a Condition value. Exists gets no pattern, Compare gets "CT" and
    // the AE types "MOD*". Only indexes up to Compare, the two tag types, get the tag 0008,0060,
    // because the AE types disable those fields.
    for (int type = 0; type < 4; ++type) {
        CAttributeConditionDlg dialog(prompter);
        dialog.show();
        Type(dialog, type);
        Text(FindControl<CEditEx>(dialog, ControlNames::Condition::kDescription),
             "Condition of type " + QString::number(type));
        if (type != Condition::Exists)
            Text(FindControl<CEditEx>(dialog, ControlNames::Condition::kPattern),
                 type == Condition::Compare ? "CT" : "MOD*");
        if (type <= Condition::Compare) {
            Text(FindControl<CEditEx>(dialog, ControlNames::TagAddress::kTagGroup), "0008");
            Text(FindControl<CEditEx>(dialog, ControlNames::TagAddress::kTagElement), "0060");
        }
        EXPECT_TRUE(std::filesystem::exists(
            TestSupport::SaveScreenshot(dialog, "configurator-attribute-condition-" + std::to_string(type))));
    }
}

} // namespace
