// The attribute action dialog on the offscreen platform: what a new and an existing action show,
// the enabling per type, the name labels, OK with its messages and questions, actions of every
// type built, saved in router.xml, read back and edited unchanged, and the expression tester
// opened from the replace forms.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <tinyxml.h>

#include "Dicom/attributes/actions/DcmAttributeActionAdd.h"
#include "Dicom/attributes/actions/DcmAttributeActionFactory.h"
#include "Dicom/attributes/actions/DcmAttributeActionPrefix.h"
#include "Dicom/attributes/actions/DcmAttributeActionReplaceFromString.h"
#include "configurator/ui/dialogs/CAttributeActionDlg.h"
#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/dialogs/CRegexTestDlg.h"
#include "Dicom/config/DcmConfiguration.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "configurator/ui/controls/ControlNames.h"

namespace fs = std::filesystem;
using Action = Dicom::DcmAttributeAction;
using Answer = Prompter::Answer;

namespace {

// Object names of the seven option forms. InForm climbs a control's parents and compares each one
// against this list. A form missing from the list would let Own return a same-named control inside
// that form.
const ControlName kForms[] = {ControlNames::Action::kAddForm,        ControlNames::Action::kPrefixForm,
                              ControlNames::Action::kSuffixForm,     ControlNames::Action::kReplaceStringForm,
                              ControlNames::Action::kReplaceTagForm, ControlNames::Action::kClearForm,
                              ControlNames::Action::kZerosForm};

// Reports whether the object, or any of its ancestors, carries one of the form names. It climbs
// parent() until it reaches null. The object itself counts, so a form widget is itself "in a
// form".
bool InForm(const QObject* object)
{
    // The outer loop climbs from the object to the top-level window. The inner loop compares each
    // ancestor's name with every form name.
    for (const QObject* p = object; p; p = p->parent())
        for (ControlName form : kForms)
            if (p->objectName() == QLatin1String(form.name))
                return true;
    // Reached only when the parent chain ends without matching any form name.
    return false;
}

// A control of the dialog itself, outside the forms.
template <class T>
T* Own(QWidget& dialog, ControlName id)
{
    // findChildren searches recursively by object name, so one name can match a control on the
    // dialog and another inside a form. The first match with no form among its ancestors is
    // returned.
    for (T* child : dialog.findChildren<T*>(QString::fromLatin1(id.name)))
        if (!InForm(child))
            return child;
    // A missing control is recorded as a non-fatal failure and null is returned. Text stops on a
    // null edit through ASSERT_NE. Other callers use the pointer directly.
    ADD_FAILURE() << "no control " << id.name;
    return nullptr;
}

// A control of the form formId.
template <class T>
T* InFormOf(QWidget& dialog, ControlName formId, ControlName id)
{
    // The form is looked up by name anywhere under the dialog, and the control only inside that
    // form's subtree. If either lookup fails, the result is null and a failure is recorded.
    auto* form = dialog.findChild<QWidget*>(QString::fromLatin1(formId.name));
    T* child = form ? form->findChild<T*>(QString::fromLatin1(id.name)) : nullptr;
    if (!child)
        ADD_FAILURE() << "no control " << id.name << " in form " << formId.name;
    return child;
}

// Selects a type by its index in the combo box. The tests pass Action type values straight in as
// indices, which relies on the combo listing the types in the enum's order. The loop below ties
// the two together by comparing the index t with Action::ConvertToUtf8.
void Type(QWidget& dialog, int type)
{
    Own<QComboBox>(dialog, ControlNames::Action::kType)->setCurrentIndex(type);
}

// ASSERT_* in a void helper returns only from this helper, not from the calling test. The
// read-back check confirms the edit kept the text exactly as given, so a control that trims or
// rejects input fails here rather than later at OK.
void Text(CEditEx* edit, const QString& text)
{
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
    ASSERT_EQ(edit->text(), text);
}

// Fills the target tag as hexadecimal group and element strings. For example, "0010" and "0020"
// give the tag that a later test compares with DCM_PatientID.
void Target(QWidget& d, const char* group, const char* element)
{
    Text(Own<CEditEx>(d, ControlNames::TagAddress::kTagGroup), group);
    Text(Own<CEditEx>(d, ControlNames::TagAddress::kTagElement), element);
}

// Ticks "in sequence" before typing, because the sequence fields start disabled;
// NewActionOpensOnAddTag checks that they are off at first.
void Sequence(QWidget& d, const char* group, const char* element, const char* item)
{
    Own<QCheckBox>(d, ControlNames::TagAddress::kInSequence)->setChecked(true);
    Text(Own<CEditEx>(d, ControlNames::TagAddress::kSeqGroup), group);
    Text(Own<CEditEx>(d, ControlNames::TagAddress::kSeqElement), element);
    Text(Own<CEditEx>(d, ControlNames::TagAddress::kItem), item);
}

// Presses the dialog's own OK button, not a button of a form. The test then reads result() to see
// whether the dialog accepted. A refused OK leaves the dialog open, and the prompter holds the
// message it showed.
void ClickOk(QDialog& dialog)
{
    Own<QPushButton>(dialog, ControlNames::kOk)->click();
}

// Returns the object name of the form on top of the stack. The shown table expects an empty name
// for the types that have no options.
QString ShownForm(QWidget& dialog)
{
    return Own<QStackedWidget>(dialog, ControlNames::Action::kForms)->currentWidget()->objectName();
}

// Serializes one action into a detached <action> element and prints it on a single line using
// stream printing. The resulting string lets the tests compare whole actions, for example before
// and after a round trip through the dialog.
std::string Saved(const Action& action)
{
    TiXmlElement node("action");
    EXPECT_TRUE(action.save(&node));
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    node.Accept(&printer);
    return printer.CStr();
}

// Each test first makes sure a GUI application exists, so widgets can be built. One fake prompter
// serves all dialogs of a test, so the loops clear its messages and answers before each case.
struct CAttributeActionDlgTest : testing::Test {
    void SetUp() override { TestSupport::EnsureGuiApplication(); }
    TestSupport::FakePrompter prompter;
};

TEST_F(CAttributeActionDlgTest, NewActionOpensOnAddTag)
{
    CAttributeActionDlg dialog(prompter);
    dialog.show();
    auto* type = Own<QComboBox>(dialog, ControlNames::Action::kType);
    // Ten types at indices 0 to 9. The texts checked pin the first entry, the one at index 4 and
    // the last.
    ASSERT_EQ(type->count(), 10);
    EXPECT_EQ(type->itemText(0), "Add tag");
    EXPECT_EQ(type->itemText(4), "Replace from tag");
    EXPECT_EQ(type->itemText(9), "Convert to UTF8 (whole dataset)");
    EXPECT_EQ(type->currentIndex(), 0);
    EXPECT_TRUE(type->isEnabled());
    EXPECT_EQ(ShownForm(dialog), ControlNames::Action::kAddForm.name);
    EXPECT_FALSE(Own<QCheckBox>(dialog, ControlNames::TagAddress::kInSequence)->isChecked());
    EXPECT_TRUE(Own<CEditEx>(dialog, ControlNames::TagAddress::kTagGroup)->isEnabled());
    // Sequence group, element and item stay disabled while "in sequence" is unchecked.
    for (ControlName id :
         {ControlNames::TagAddress::kSeqGroup, ControlNames::TagAddress::kSeqElement, ControlNames::TagAddress::kItem})
        EXPECT_FALSE(Own<CEditEx>(dialog, id)->isEnabled()) << id.name;
    EXPECT_EQ(Own<CEditEx>(dialog, ControlNames::TagAddress::kItem)->text(), "1");
    EXPECT_EQ(Own<CEditEx>(dialog, ControlNames::Action::kDescription)->maxLength(), 256);

    // The form defaults.
    EXPECT_EQ(InFormOf<CEditEx>(dialog, ControlNames::Action::kClearForm, ControlNames::Action::kClearStart)->text(),
              "0");
    EXPECT_EQ(InFormOf<CEditEx>(dialog, ControlNames::Action::kClearForm, ControlNames::Action::kClearCount)->text(),
              "3");
    EXPECT_FALSE(
        InFormOf<QCheckBox>(dialog, ControlNames::Action::kClearForm, ControlNames::Action::kClearAll)->isChecked());
    EXPECT_EQ(InFormOf<CEditEx>(dialog, ControlNames::Action::kZerosForm, ControlNames::Action::kZerosLength)->text(),
              "8");
    EXPECT_EQ(
        InFormOf<CEditEx>(dialog, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kSourceItem)->text(),
        "1");
    // The expression field and its test button start disabled because "use expression" is
    // unchecked.
    EXPECT_FALSE(InFormOf<CEditEx>(dialog, ControlNames::Action::kReplaceStringForm, ControlNames::Action::kExpression)
                     ->isEnabled())
        << "expression off at first";
    EXPECT_FALSE(
        InFormOf<QPushButton>(dialog, ControlNames::Action::kReplaceStringForm, ControlNames::Action::kTestExpression)
            ->isEnabled());

    // One form per type with options; none for delete, new UID and convert, which also
    // switches the target fields off.
    const QString shown[] = {ControlNames::Action::kAddForm.name,        ControlNames::Action::kPrefixForm.name,
                             ControlNames::Action::kSuffixForm.name,     ControlNames::Action::kReplaceStringForm.name,
                             ControlNames::Action::kReplaceTagForm.name, "",
                             ControlNames::Action::kClearForm.name,      "",
                             ControlNames::Action::kZerosForm.name,      ""};
    // Ticks "in sequence" first, so the loop can see the item field follow the type. The item
    // field is on for every type except convert, which turns it off together with the other target
    // fields.
    Own<QCheckBox>(dialog, ControlNames::TagAddress::kInSequence)->setChecked(true);
    for (int t = 0; t < 10; ++t) {
        SCOPED_TRACE(t);
        Type(dialog, t);
        EXPECT_EQ(ShownForm(dialog), shown[t]);
        // Only the whole-dataset conversion has no target tag. The description stays editable for
        // all ten types.
        const bool target = t != Action::ConvertToUtf8;
        EXPECT_EQ(Own<CEditEx>(dialog, ControlNames::TagAddress::kTagGroup)->isEnabled(), target);
        EXPECT_EQ(Own<CEditEx>(dialog, ControlNames::TagAddress::kTagElement)->isEnabled(), target);
        EXPECT_EQ(Own<QCheckBox>(dialog, ControlNames::TagAddress::kInSequence)->isEnabled(), target);
        EXPECT_EQ(Own<CEditEx>(dialog, ControlNames::TagAddress::kItem)->isEnabled(), target);
        EXPECT_TRUE(Own<CEditEx>(dialog, ControlNames::Action::kDescription)->isEnabled());
    }
}

// Each of the four name labels shows the dictionary name for its group and element pair. The
// sequence labels turn down a tag that is not a sequence. The private 0009,1001 reads "Private
// element" in both labels. The unknown 0010,0011 reads "Unknown Tag & Data".
TEST_F(CAttributeActionDlgTest, NameLabelsFollowTheFields)
{
    CAttributeActionDlg dialog(prompter);
    struct Case {
        const char* group;
        const char* element;
        const char* name;
        const char* sequenceName;
    };
    const Case cases[] = {
        {"0010", "0010", "PatientName", "Not a valid sequence element"},
        {"0009", "1001", "Private element", "Private element"},
        {"0008", "1115", "ReferencedSeriesSequence", "ReferencedSeriesSequence"},
        {"0010", "0011", "Unknown Tag & Data", "Not a valid sequence element"},
    };
    // The same dialog serves every case, so each case overwrites the previous fields. The labels
    // must therefore follow every edit, not only the first one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Target(dialog, c.group, c.element);
        EXPECT_EQ(Own<QLabel>(dialog, ControlNames::TagAddress::kTagName)->text(), c.name);
        Text(Own<CEditEx>(dialog, ControlNames::TagAddress::kSeqGroup), c.group);
        Text(Own<CEditEx>(dialog, ControlNames::TagAddress::kSeqElement), c.element);
        EXPECT_EQ(Own<QLabel>(dialog, ControlNames::TagAddress::kSeqName)->text(), c.sequenceName);
        Text(InFormOf<CEditEx>(dialog, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kSourceGroup),
             c.group);
        Text(InFormOf<CEditEx>(dialog, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kSourceElement),
             c.element);
        EXPECT_EQ(
            InFormOf<QLabel>(dialog, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kSourceName)->text(),
            c.name);
        Text(InFormOf<CEditEx>(dialog, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kSourceSeqGroup),
             c.group);
        Text(InFormOf<CEditEx>(dialog, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kSourceSeqElement),
             c.element);
        EXPECT_EQ(InFormOf<QLabel>(dialog, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kSourceSeqName)
                      ->text(),
                  c.sequenceName);
    }
}

// Edits an existing prefix action. With a bad tag, OK shows one critical message, keeps the dialog
// open and writes nothing, even the description typed before. With a valid tag, OK writes the tag
// and the description together.
TEST_F(CAttributeActionDlgTest, OkShowsTheFirstFailureAndWritesNothingBefore)
{
    Dicom::DcmAttributeActionPrefix prefix;
    prefix.setTagKey(DCM_PatientName);
    prefix.setPrefix("X-");
    // Snapshot taken before the dialog opens, so any partial write on a refused OK shows up as a
    // difference.
    const std::string before = Saved(prefix);

    CAttributeActionDlg dialog(prompter, &prefix);
    dialog.show();
    EXPECT_FALSE(Own<QComboBox>(dialog, ControlNames::Action::kType)->isEnabled()) << "the type of an action stays";
    EXPECT_EQ(InFormOf<CEditEx>(dialog, ControlNames::Action::kPrefixForm, ControlNames::Action::kPrefixValue)->text(),
              "X-");
    // Tag 0000,0000 is the first failure OK reports, with "enter a valid attribute tag".
    Target(dialog, "0000", "0000");
    Text(Own<CEditEx>(dialog, ControlNames::Action::kDescription), "changed");
    ClickOk(dialog);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Please, enter a valid attribute tag.");
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Critical);
    EXPECT_FALSE(prompter.messages[0].question);
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    // The unchanged serialization shows that the description "changed" was not stored, even though
    // it was typed before OK.
    EXPECT_EQ(Saved(prefix), before);

    // Group 0010, element 0020 is the tag the next check compares with DCM_PatientID.
    Target(dialog, "0010", "0020");
    ClickOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(prefix.getTagKey(), DCM_PatientID);
    EXPECT_EQ(prefix.getDescription(), "changed");
}

// A 70-character add value for the VR LO tag, where 64 characters are allowed, raises exactly one
// question. No rejects the dialog. Yes accepts it, and the built action keeps all 70 characters,
// although the question speaks of truncation.
TEST_F(CAttributeActionDlgTest, OverLongAddValueIsKeptWholeOnYes)
{
    const QString value(70, QLatin1Char('v'));
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "Yes" : "No");
        prompter.messages.clear();
        // One queued answer for the one expected question. Each pass uses a fresh dialog, so no
        // field carries over.
        prompter.answers = {answer};
        CAttributeActionDlg dialog(prompter);
        // DoModal runs through the prompter here, so the fields are filled and OK is pressed from
        // its exec hook, while the dialog is modal.
        prompter.onExec = [&](QDialog&) {
            Target(dialog, "0010", "0020");
            Text(InFormOf<CEditEx>(dialog, ControlNames::Action::kAddForm, ControlNames::Action::kAddValue), value);
            ClickOk(dialog);
        };
        const int result = dialog.DoModal();
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_TRUE(prompter.messages[0].question);
        EXPECT_EQ(prompter.messages[0].text,
                  "The value of the inserted attribute is longer than allowed for VR=LO (allowed: 64). The value will "
                  "be truncated to the allowed length. Do you want to continue?");
        // On No, only the rejected result is checked, and no action is built.
        if (answer == Answer::No) {
            EXPECT_EQ(result, QDialog::Rejected);
            continue;
        }
        EXPECT_EQ(result, QDialog::Accepted);
        const auto action = dialog.CreateAction();
        ASSERT_NE(action, nullptr);
        // The cast checks that an add action was built. getTagValue then shows the value was kept
        // untruncated.
        auto* add = dynamic_cast<Dicom::DcmAttributeActionAdd*>(action.get());
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->getTagValue(), value.toStdString());
    }
}

// Fills a new action of one type through the dialog.
struct Build {
    std::string name;
    int type;
    std::function<void(QWidget&)> fill;
};

// One build per type, plus a second clear variant, eleven in all. Their order fixes the indices
// into built used later: 0 is add, 4 is replace from tag and 7 is clear all.
std::vector<Build> BuildsOfEveryType()
{
    return {
        {"add in item 1 of a sequence", Action::Add,
         [](QWidget& d) {
             Target(d, "0010", "0021");
             Sequence(d, "0010", "1002", "1");
             // Non-ASCII description and value, given as UTF-8 bytes, so the tests see that such
             // text survives save and read.
             Text(Own<CEditEx>(d, ControlNames::Action::kDescription), QString::fromUtf8("issuer \xC3\xA9"));
             Text(InFormOf<CEditEx>(d, ControlNames::Action::kAddForm, ControlNames::Action::kAddValue),
                  QString::fromUtf8("H\xC3\xB4pital"));
         }},
        {"prefix", Action::Prefix,
         [](QWidget& d) {
             Target(d, "0010", "0020");
             Text(InFormOf<CEditEx>(d, ControlNames::Action::kPrefixForm, ControlNames::Action::kPrefixValue), "PRE-");
         }},
        {"suffix", Action::Suffix,
         [](QWidget& d) {
             Target(d, "0010", "0020");
             Text(InFormOf<CEditEx>(d, ControlNames::Action::kSuffixForm, ControlNames::Action::kSuffixValue), "-SUF");
         }},
        {"replace from string", Action::ReplaceFromString,
         [](QWidget& d) {
             // Targets PatientName. The replacement "ID-$1" refers to the first capture group of
             // the expression "(\d+)" typed below.
             Target(d, "0010", "0010");
             Text(InFormOf<CEditEx>(d, ControlNames::Action::kReplaceStringForm, ControlNames::Action::kReplaceValue),
                  "ID-$1");
             InFormOf<QCheckBox>(d, ControlNames::Action::kReplaceStringForm, ControlNames::Action::kUseExpression)
                 ->setChecked(true);
             // The expression is typed only after its box is ticked, because the field stays
             // disabled until then.
             Text(InFormOf<CEditEx>(d, ControlNames::Action::kReplaceStringForm, ControlNames::Action::kExpression),
                  "(\\d+)");
         }},
        {"replace from tag", Action::ReplaceFromSource,
         [](QWidget& d) {
             // Replaces the tag in item 2 of sequence 0008,1115 with 0010,0020 taken from item 1
             // of sequence 0010,1002. Both the source and the replace expressions are used.
             Target(d, "0020", "0010");
             Sequence(d, "0008", "1115", "2");
             Text(InFormOf<CEditEx>(d, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kSourceGroup),
                  "0010");
             Text(InFormOf<CEditEx>(d, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kSourceElement),
                  "0020");
             InFormOf<QCheckBox>(d, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kSourceInSequence)
                 ->setChecked(true);
             Text(InFormOf<CEditEx>(d, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kSourceSeqGroup),
                  "0010");
             Text(InFormOf<CEditEx>(d, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kSourceSeqElement),
                  "1002");
             Text(InFormOf<CEditEx>(d, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kSourceItem), "1");
             InFormOf<QCheckBox>(d, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kUseSourceExpression)
                 ->setChecked(true);
             Text(InFormOf<CEditEx>(d, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kSourceExpression),
                  "^(\\d{3})");
             Text(InFormOf<CEditEx>(d, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kSourceFormat),
                  "X$1");
             InFormOf<QCheckBox>(d, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kUseReplaceExpression)
                 ->setChecked(true);
             Text(InFormOf<CEditEx>(d, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kReplaceExpression),
                  "^.*$");
         }},
        {"delete", Action::Delete, [](QWidget& d) { Target(d, "0010", "1000"); }},
        {"clear a stretch", Action::Clear,
         [](QWidget& d) {
             Target(d, "0010", "0020");
             Text(InFormOf<CEditEx>(d, ControlNames::Action::kClearForm, ControlNames::Action::kClearStart), "2");
             // Start 2 and count 65535 must come back unchanged, as built[7] does for the
             // clear-all case.
             Text(InFormOf<CEditEx>(d, ControlNames::Action::kClearForm, ControlNames::Action::kClearCount), "65535");
         }},
        {"clear all", Action::Clear,
         [](QWidget& d) {
             // With clear all ticked, start and count are left at their defaults. The saved action
             // then holds start 0 and the largest 64-bit unsigned count, as the built[7] check
             // shows.
             Target(d, "0010", "0020");
             InFormOf<QCheckBox>(d, ControlNames::Action::kClearForm, ControlNames::Action::kClearAll)
                 ->setChecked(true);
         }},
        {"new UID", Action::NewUID, [](QWidget& d) { Target(d, "0008", "0018"); }},
        {"leading zeros", Action::LeadingZeros,
         [](QWidget& d) {
             Target(d, "0010", "0020");
             Text(InFormOf<CEditEx>(d, ControlNames::Action::kZerosForm, ControlNames::Action::kZerosLength), "12");
         }},
        {"convert to UTF8", Action::ConvertToUtf8,
         [](QWidget& d) { Text(Own<CEditEx>(d, ControlNames::Action::kDescription), "to UTF-8"); }},
    };
}

// Builds eleven actions through the dialog and saves them to a file. It reads the file back and
// saves it again identically. It then reopens each action, confirms it with OK, and saves a third
// file identical to the first.
TEST_F(CAttributeActionDlgTest, ActionsOfEveryTypeSurviveSaveReadAndEdit)
{
    TestSupport::TempDir temp;
    const fs::path first = temp / "router.xml";
    const fs::path second = temp / "again.xml";
    const fs::path third = temp / "edited.xml";

    std::vector<std::string> built;
    {
        // The configuration lives in its own scope, so the later read starts only from the file.
        DcmConfiguration configuration;
        auto rule = std::make_unique<Dicom::DcmAttribute>();
        rule->SetName("every type");
        for (const auto& b : BuildsOfEveryType()) {
            SCOPED_TRACE(b.name);
            CAttributeActionDlg dialog(prompter);
            dialog.show();
            Type(dialog, b.type);
            b.fill(dialog);
            ClickOk(dialog);
            // On a refused OK, the last prompter message is printed with the failure.
            ASSERT_EQ(dialog.result(), QDialog::Accepted)
                << (prompter.messages.empty() ? "" : prompter.messages.back().text.toStdString());
            auto action = dialog.CreateAction();
            ASSERT_NE(action, nullptr);
            EXPECT_EQ(action->getType(), b.type);
            built.push_back(Saved(*action));
            // The rule takes ownership of each action, which is moved only after it has been
            // serialized into built.
            rule->GetActions().push_back(std::move(action));
        }
        configuration.attributes.push_back(std::move(rule));
        ASSERT_TRUE(configuration.SaveXMLConfiguration(first.string()));
    }
    // No build showed any message or question.
    EXPECT_TRUE(prompter.messages.empty());
    // What the dialog made of the fields: the item numbers as entered, "clear all" as the whole value.
    EXPECT_NE(built[0].find(R"(seqkey="00101002" seqitem="1")"), std::string::npos) << built[0];
    EXPECT_NE(
        built[4].find(R"(seqkey="00081115" seqitem="2" sourcetag="00100020" sourceseq="00101002" sourceseqitem="1")"),
        std::string::npos)
        << built[4];
    // built[7] is "clear all": start 0 and count 18446744073709551615, the largest 64-bit unsigned
    // value.
    EXPECT_NE(built[7].find(R"(start="0" count="18446744073709551615")"), std::string::npos) << built[7];

    DcmConfiguration read;
    ASSERT_TRUE(read.ReadXMLConfiguration(first.string()));
    ASSERT_TRUE(read.SaveXMLConfiguration(second.string()));
    // Saving what was read reproduces the file exactly, so the read loses nothing.
    EXPECT_EQ(TestSupport::ReadFile(second), TestSupport::ReadFile(first));

    // Each action read back, opened and confirmed unchanged, stays as it was.
    ASSERT_EQ(read.attributes.size(), 1u);
    size_t index = 0;
    // index walks built in step with the read actions, which relies on the read keeping the saved
    // order.
    for (auto& action : read.attributes.list().front()->GetActions()) {
        SCOPED_TRACE(built[index]);
        // Opens the dialog on an existing action and presses OK with no changes. The serialization
        // must equal the one built earlier.
        CAttributeActionDlg dialog(prompter, action.get());
        dialog.show();
        ClickOk(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(Saved(*action), built[index]);
        ++index;
    }
    ASSERT_TRUE(read.SaveXMLConfiguration(third.string()));
    // The third file, saved after every action was confirmed, still matches the first.
    EXPECT_EQ(TestSupport::ReadFile(third), TestSupport::ReadFile(first));
}

// Loads an action whose sequence item is -2. The item field cannot show that value, so OK asks for
// an item from 1 to 999. Unticking both sequence boxes lets OK pass and clears both sequences.
TEST_F(CAttributeActionDlgTest, ClearingTheSequenceBoxesLeavesTheSequences)
{
    auto action = Dicom::DcmAttributeActionFactory::create(0, Action::ReplaceFromSource);
    TiXmlElement node("action");
    node.SetAttribute("tagkey", "00100020");
    node.SetAttribute("seqkey", "00081115");
    node.SetAttribute("seqitem", "-2"); // "append a new item": no number the field can show
    node.SetAttribute("sourcetag", "00100020");
    node.SetAttribute("sourceseq", "00101002");
    node.SetAttribute("sourceseqitem", "3");
    ASSERT_TRUE(action->load(&node));

    CAttributeActionDlg dialog(prompter, action.get());
    dialog.show();
    EXPECT_TRUE(Own<QCheckBox>(dialog, ControlNames::TagAddress::kInSequence)->isChecked());
    // The field is empty, not "-2", so the value never reaches the field as a number.
    EXPECT_EQ(Own<CEditEx>(dialog, ControlNames::TagAddress::kItem)->text(), "") << "-2 is not shown as another item";
    EXPECT_EQ(
        InFormOf<CEditEx>(dialog, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kSourceItem)->text(),
        "3");
    // The empty item field is the first failure OK reports.
    ClickOk(dialog);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Please, enter a sequence item (1-999).");

    // Unticks the target sequence box and the source sequence box, so neither item field is
    // checked on OK.
    Own<QCheckBox>(dialog, ControlNames::TagAddress::kInSequence)->setChecked(false);
    InFormOf<QCheckBox>(dialog, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kSourceInSequence)
        ->setChecked(false);
    ClickOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const std::string saved = Saved(*action);
    // Both cleared sequences are saved as key ffffffff with item 0, replacing the 0008,1115 and
    // 0010,1002 loaded above.
    EXPECT_NE(saved.find(R"(seqkey="ffffffff" seqitem="0")"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"(sourceseq="ffffffff" sourceseqitem="0")"), std::string::npos) << saved;
}

// Each regex test button opens the tester with its form's expression and format. The format is
// empty where the form has no format field. The hook changes both in the tester. The change comes
// back only on Close followed by Yes. No or Escape keep the originals, and Escape asks nothing.
TEST_F(CAttributeActionDlgTest, TesterTextsComeBackOnlyOnYes)
{
    struct Case {
        std::string name;
        ControlName form;
        ControlName checkId;
        ControlName buttonId;
        ControlName expressionId;
        std::optional<ControlName> formatId; // none: the tester gets an empty format
        bool close;                          // "Close", else Escape
        std::vector<Answer> answers;
        std::vector<QString> questions;
        bool applied;
    };
    // The first question belongs to expressions with a format field, the second to the target
    // expression, which has none.
    const QString both = "The regular expression or replacement string changed. Do you want to apply the changes?";
    const QString one = "The regular expression changed. Do you want to apply it?";
    const Case cases[] = {
        {"replace from string, Yes",
         ControlNames::Action::kReplaceStringForm,
         ControlNames::Action::kUseExpression,
         ControlNames::Action::kTestExpression,
         ControlNames::Action::kExpression,
         ControlNames::Action::kReplaceValue,
         true,
         {Answer::Yes},
         {both},
         true},
        {"replace from string, No",
         ControlNames::Action::kReplaceStringForm,
         ControlNames::Action::kUseExpression,
         ControlNames::Action::kTestExpression,
         ControlNames::Action::kExpression,
         ControlNames::Action::kReplaceValue,
         true,
         {Answer::No},
         {both},
         false},
        {"replace from string, Escape",
         ControlNames::Action::kReplaceStringForm,
         ControlNames::Action::kUseExpression,
         ControlNames::Action::kTestExpression,
         ControlNames::Action::kExpression,
         ControlNames::Action::kReplaceValue,
         false,
         {},
         {},
         false},
        {"source expression, Yes",
         ControlNames::Action::kReplaceTagForm,
         ControlNames::Action::kUseSourceExpression,
         ControlNames::Action::kTestSourceExpression,
         ControlNames::Action::kSourceExpression,
         ControlNames::Action::kSourceFormat,
         true,
         {Answer::Yes},
         {both},
         true},
        {"target expression, Yes",
         ControlNames::Action::kReplaceTagForm,
         ControlNames::Action::kUseReplaceExpression,
         ControlNames::Action::kTestReplaceExpression,
         ControlNames::Action::kReplaceExpression,
         std::nullopt,
         true,
         {Answer::Yes},
         {one},
         true},
        {"target expression, Escape",
         ControlNames::Action::kReplaceTagForm,
         ControlNames::Action::kUseReplaceExpression,
         ControlNames::Action::kTestReplaceExpression,
         ControlNames::Action::kReplaceExpression,
         std::nullopt,
         false,
         {},
         {},
         false},
    };
    // A fresh dialog per case, with only that case's answers queued.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.messages.clear();
        prompter.answers.assign(c.answers.begin(), c.answers.end());
        CAttributeActionDlg dialog(prompter);
        dialog.show();
        // Picks the type whose form holds the button, by comparing form ids.
        Type(dialog, c.form.id == ControlNames::Action::kReplaceStringForm.id ? Action::ReplaceFromString
                                                                              : Action::ReplaceFromSource);
        // Ticking the box enables both the expression field and its test button.
        InFormOf<QCheckBox>(dialog, c.form, c.checkId)->setChecked(true);
        auto* expression = InFormOf<CEditEx>(dialog, c.form, c.expressionId);
        CEditEx* format = c.formatId ? InFormOf<CEditEx>(dialog, c.form, *c.formatId) : nullptr;
        Text(expression, "\\d+");
        if (format)
            Text(format, "#");

        QString passedFormat = "unset";
        // Runs when the tester is executed. It checks the expression the tester received and notes
        // the format. It then changes both and closes the tester with Close or Escape.
        prompter.onExec = [&](QDialog& shown) {
            auto* tester = dynamic_cast<CRegexTestDlg*>(&shown);
            ASSERT_NE(tester, nullptr);
            auto* testerExpression = tester->findChild<CEditEx*>(ControlNames::RegexTest::kExpression.name);
            auto* testerFormat = tester->findChild<CEditEx*>(ControlNames::RegexTest::kFormat.name);
            EXPECT_EQ(testerExpression->text(), "\\d+");
            passedFormat = testerFormat->text();
            testerExpression->setText("[a-z]+");
            testerFormat->setText("<$&>");
            if (c.close)
                tester->findChild<QPushButton*>(ControlNames::RegexTest::kClose.name)->click();
            else
                QTest::keyClick(testerExpression, Qt::Key_Escape);
        };
        // Clicking the test button must execute the tester exactly once. The counter is reset so
        // the next case starts from zero.
        InFormOf<QPushButton>(dialog, c.form, c.buttonId)->click();
        EXPECT_EQ(prompter.execCount, 1);
        prompter.execCount = 0;
        // "unset" would remain if the hook never ran. Cases with no format field expect the tester
        // to receive an empty format.
        EXPECT_EQ(passedFormat, format ? "#" : "");
        std::vector<QString> questions;
        for (const auto& shown : prompter.messages)
            questions.push_back(shown.text);
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(expression->text(), c.applied ? "[a-z]+" : "\\d+");
        if (format) {
            EXPECT_EQ(format->text(), c.applied ? "<$&>" : "#");
        }
    }
}

// Saves screenshots of an edit dialog and of a new dialog for each build. Each new dialog is named
// by its type number, with "-all" separating the two clear builds that share a type.
TEST_F(CAttributeActionDlgTest, Screenshots)
{
    Dicom::DcmAttributeActionReplaceFromString replace;
    replace.setTagKey(DCM_PatientName);
    replace.setSeqKey(DCM_OtherPatientIDsSequence);
    replace.setSeqItem(1);
    replace.setSourceString("$1^ANON");
    replace.setUseRegexReplace(true);
    // Captures the text before the first caret, so "$1^ANON" keeps the family name and replaces
    // the rest.
    replace.setRegexReplace("^([^^]*)\\^.*$");
    replace.setDescription("Keep the family name only");
    CAttributeActionDlg edit(prompter, &replace);
    edit.show();
    EXPECT_TRUE(std::filesystem::exists(TestSupport::SaveScreenshot(edit, "configurator-attribute-action-edit")));

    const auto builds = BuildsOfEveryType();
    for (const auto& b : builds) {
        CAttributeActionDlg dialog(prompter);
        dialog.show();
        Type(dialog, b.type);
        b.fill(dialog);
        std::string name = "configurator-attribute-action-" + std::to_string(b.type);
        if (b.name == "clear all")
            name += "-all";
        EXPECT_TRUE(std::filesystem::exists(TestSupport::SaveScreenshot(dialog, name)));
    }
}

} // namespace

// Long dictionary names beside the tag fields: a long one whole, a longer one cut with "..."
// and whole in its tooltip.
TEST_F(CAttributeActionDlgTest, LongTagNamesShowWholeOrInTheirTooltip)
{
    // Replace from tag is chosen so the source name label of that form is laid out too.
    CAttributeActionDlg dialog(prompter);
    Type(dialog, Action::ReplaceFromSource);
    dialog.show();
    // Processes pending events so the layout settles before any widths are measured.
    QApplication::processEvents();
    auto* name = Own<QLabel>(dialog, ControlNames::TagAddress::kTagName);
    ASSERT_NE(name, nullptr);
    const QString longName = "ReferencedPerformedProcedureStepSequence";
    const QString longerName = "FrameOfReferenceToDisplayedCoordinateSystemTransformationMatrix";
    Target(dialog, "0008", "1111");
    ASSERT_EQ(name->text(), longName);
    // The label's content area is wide enough to draw the whole name.
    EXPECT_GE(name->contentsRect().width(), name->fontMetrics().horizontalAdvance(longName));

    Target(dialog, "0070", "030b");
    ASSERT_EQ(name->text(), longerName);
    TestSupport::SaveScreenshot(dialog, "configurator-attribute-action-long-name");
    // The text stays whole but is wider than the label, so the full name is also set as the
    // tooltip.
    EXPECT_LT(name->contentsRect().width(), name->fontMetrics().horizontalAdvance(longerName));
    EXPECT_EQ(name->toolTip(), longerName);
    // The source name label has the same minimum width as the target name label.
    EXPECT_EQ(InFormOf<QLabel>(dialog, ControlNames::Action::kReplaceTagForm, ControlNames::Action::kSourceName)
                  ->minimumWidth(),
              name->minimumWidth());
}
