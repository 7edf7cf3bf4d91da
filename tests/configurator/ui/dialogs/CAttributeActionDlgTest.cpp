// The attribute action dialog on the offscreen platform: what a new and an existing action show,
// the enabling per type, the name labels, OK with its messages and questions, actions of every
// type built, saved in router.xml, read back and edited unchanged, and the expression tester
// opened from the replace forms.

#include <filesystem>
#include <functional>
#include <memory>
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

#include "attributes/actions/DcmAttributeActionAdd.h"
#include "attributes/actions/DcmAttributeActionFactory.h"
#include "attributes/actions/DcmAttributeActionPrefix.h"
#include "attributes/actions/DcmAttributeActionReplaceFromString.h"
#include "dialogs/CAttributeActionDlg.h"
#include "controls/CEditEx.h"
#include "dialogs/CRegexTestDlg.h"
#include "config/DcmConfiguration.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using Action = Dicom::DcmAttributeAction;
using Answer = Prompter::Answer;

namespace {

const char* const kFormIds[] = {"178", "179", "180", "181", "182", "183", "184"};

bool InForm(const QObject* object)
{
    for (const QObject* p = object; p; p = p->parent())
        for (const char* id : kFormIds)
            if (p->objectName() == QLatin1String(id))
                return true;
    return false;
}

// A control of the dialog itself (the forms reuse some ids).
template <class T>
T* Own(QWidget& dialog, const char* id)
{
    for (T* child : dialog.findChildren<T*>(QString::fromLatin1(id)))
        if (!InForm(child))
            return child;
    ADD_FAILURE() << "no control " << id;
    return nullptr;
}

// A control of the form with the resource number formId.
template <class T>
T* InFormOf(QWidget& dialog, const char* formId, const char* id)
{
    auto* form = dialog.findChild<QWidget*>(QString::fromLatin1(formId));
    T* child = form ? form->findChild<T*>(QString::fromLatin1(id)) : nullptr;
    if (!child)
        ADD_FAILURE() << "no control " << id << " in form " << formId;
    return child;
}

void Type(QWidget& dialog, int type)
{
    Own<QComboBox>(dialog, "1132")->setCurrentIndex(type);
}

void Text(CEditEx* edit, const QString& text)
{
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
    ASSERT_EQ(edit->text(), text);
}

void Target(QWidget& d, const char* group, const char* element)
{
    Text(Own<CEditEx>(d, "1156"), group);
    Text(Own<CEditEx>(d, "1045"), element);
}

void Sequence(QWidget& d, const char* group, const char* element, const char* item)
{
    Own<QCheckBox>(d, "1153")->setChecked(true);
    Text(Own<CEditEx>(d, "1046"), group);
    Text(Own<CEditEx>(d, "1047"), element);
    Text(Own<CEditEx>(d, "1048"), item);
}

void ClickOk(QDialog& dialog)
{
    Own<QPushButton>(dialog, "1")->click();
}

QString ShownForm(QWidget& dialog)
{
    return Own<QStackedWidget>(dialog, "1160")->currentWidget()->objectName();
}

std::string Saved(const Action& action)
{
    TiXmlElement node("action");
    EXPECT_TRUE(action.save(&node));
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    node.Accept(&printer);
    return printer.CStr();
}

struct CAttributeActionDlgTest : testing::Test {
    void SetUp() override { testsupport::EnsureGuiApplication(); }
    testsupport::FakePrompter prompter;
};

TEST_F(CAttributeActionDlgTest, NewActionOpensOnAddTag)
{
    CAttributeActionDlg dialog(prompter);
    dialog.show();
    auto* type = Own<QComboBox>(dialog, "1132");
    ASSERT_EQ(type->count(), 10);
    EXPECT_EQ(type->itemText(0), "Add tag");
    EXPECT_EQ(type->itemText(4), "Replace from tag");
    EXPECT_EQ(type->itemText(9), "Convert to UTF8 (whole dataset)");
    EXPECT_EQ(type->currentIndex(), 0);
    EXPECT_TRUE(type->isEnabled());
    EXPECT_EQ(ShownForm(dialog), "178");
    EXPECT_FALSE(Own<QCheckBox>(dialog, "1153")->isChecked());
    EXPECT_TRUE(Own<CEditEx>(dialog, "1156")->isEnabled());
    for (const char* id : {"1046", "1047", "1048"})
        EXPECT_FALSE(Own<CEditEx>(dialog, id)->isEnabled()) << id;
    EXPECT_EQ(Own<CEditEx>(dialog, "1048")->text(), "1");
    EXPECT_EQ(Own<CEditEx>(dialog, "1137")->maxLength(), 256);

    // The form defaults.
    EXPECT_EQ(InFormOf<CEditEx>(dialog, "183", "1162")->text(), "0");
    EXPECT_EQ(InFormOf<CEditEx>(dialog, "183", "1144")->text(), "3");
    EXPECT_FALSE(InFormOf<QCheckBox>(dialog, "183", "1161")->isChecked());
    EXPECT_EQ(InFormOf<CEditEx>(dialog, "184", "1163")->text(), "8");
    EXPECT_EQ(InFormOf<CEditEx>(dialog, "182", "1172")->text(), "1");
    EXPECT_FALSE(InFormOf<CEditEx>(dialog, "181", "1167")->isEnabled()) << "expression off at first";
    EXPECT_FALSE(InFormOf<QPushButton>(dialog, "181", "1155")->isEnabled());

    // One form per type with options; none for delete, new UID and convert, which also
    // switches the target fields off.
    const QString shown[] = {"178", "179", "180", "181", "182", "", "183", "", "184", ""};
    Own<QCheckBox>(dialog, "1153")->setChecked(true);
    for (int t = 0; t < 10; ++t) {
        SCOPED_TRACE(t);
        Type(dialog, t);
        EXPECT_EQ(ShownForm(dialog), shown[t]);
        const bool target = t != Action::ConvertToUtf8;
        EXPECT_EQ(Own<CEditEx>(dialog, "1156")->isEnabled(), target);
        EXPECT_EQ(Own<CEditEx>(dialog, "1045")->isEnabled(), target);
        EXPECT_EQ(Own<QCheckBox>(dialog, "1153")->isEnabled(), target);
        EXPECT_EQ(Own<CEditEx>(dialog, "1048")->isEnabled(), target);
        EXPECT_TRUE(Own<CEditEx>(dialog, "1137")->isEnabled());
    }
}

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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Target(dialog, c.group, c.element);
        EXPECT_EQ(Own<QLabel>(dialog, "1157")->text(), c.name);
        Text(Own<CEditEx>(dialog, "1046"), c.group);
        Text(Own<CEditEx>(dialog, "1047"), c.element);
        EXPECT_EQ(Own<QLabel>(dialog, "1158")->text(), c.sequenceName);
        Text(InFormOf<CEditEx>(dialog, "182", "1168"), c.group);
        Text(InFormOf<CEditEx>(dialog, "182", "1169"), c.element);
        EXPECT_EQ(InFormOf<QLabel>(dialog, "182", "1160")->text(), c.name);
        Text(InFormOf<CEditEx>(dialog, "182", "1170"), c.group);
        Text(InFormOf<CEditEx>(dialog, "182", "1171"), c.element);
        EXPECT_EQ(InFormOf<QLabel>(dialog, "182", "1161")->text(), c.sequenceName);
    }
}

TEST_F(CAttributeActionDlgTest, OkShowsTheFirstFailureAndWritesNothingBefore)
{
    Dicom::DcmAttributeActionPrefix prefix;
    prefix.setTagKey(DCM_PatientName);
    prefix.setPrefix("X-");
    const std::string before = Saved(prefix);

    CAttributeActionDlg dialog(prompter, &prefix);
    dialog.show();
    EXPECT_FALSE(Own<QComboBox>(dialog, "1132")->isEnabled()) << "the type of an action stays";
    EXPECT_EQ(InFormOf<CEditEx>(dialog, "179", "1164")->text(), "X-");
    Target(dialog, "0000", "0000");
    Text(Own<CEditEx>(dialog, "1137"), "changed");
    ClickOk(dialog);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Please, enter a valid attribute tag.");
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Critical);
    EXPECT_FALSE(prompter.messages[0].question);
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    EXPECT_EQ(Saved(prefix), before);

    Target(dialog, "0010", "0020");
    ClickOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(prefix.getTagKey(), DCM_PatientID);
    EXPECT_EQ(prefix.getDescription(), "changed");
}

TEST_F(CAttributeActionDlgTest, OverLongAddValueIsKeptWholeOnYes)
{
    const QString value(70, QLatin1Char('v'));
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "Yes" : "No");
        prompter.messages.clear();
        prompter.answers = {answer};
        CAttributeActionDlg dialog(prompter);
        prompter.onExec = [&](QDialog&) {
            Target(dialog, "0010", "0020");
            Text(InFormOf<CEditEx>(dialog, "178", "1143"), value);
            ClickOk(dialog);
        };
        const int result = dialog.DoModal();
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_TRUE(prompter.messages[0].question);
        EXPECT_EQ(prompter.messages[0].text,
                  "The value of the inserted attribute is longer than allowed for VR=LO (allowed: 64). The value will "
                  "be truncated to the allowed length. Do you want to continue?");
        if (answer == Answer::No) {
            EXPECT_EQ(result, QDialog::Rejected);
            continue;
        }
        EXPECT_EQ(result, QDialog::Accepted);
        const auto action = dialog.CreateAction();
        ASSERT_NE(action, nullptr);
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

std::vector<Build> BuildsOfEveryType()
{
    return {
        {"add in item 1 of a sequence", Action::Add,
         [](QWidget& d) {
             Target(d, "0010", "0021");
             Sequence(d, "0010", "1002", "1");
             Text(Own<CEditEx>(d, "1137"), QString::fromUtf8("issuer \xC3\xA9"));
             Text(InFormOf<CEditEx>(d, "178", "1143"), QString::fromUtf8("H\xC3\xB4pital"));
         }},
        {"prefix", Action::Prefix,
         [](QWidget& d) {
             Target(d, "0010", "0020");
             Text(InFormOf<CEditEx>(d, "179", "1164"), "PRE-");
         }},
        {"suffix", Action::Suffix,
         [](QWidget& d) {
             Target(d, "0010", "0020");
             Text(InFormOf<CEditEx>(d, "180", "1165"), "-SUF");
         }},
        {"replace from string", Action::ReplaceFromString,
         [](QWidget& d) {
             Target(d, "0010", "0010");
             Text(InFormOf<CEditEx>(d, "181", "1166"), "ID-$1");
             InFormOf<QCheckBox>(d, "181", "1152")->setChecked(true);
             Text(InFormOf<CEditEx>(d, "181", "1167"), "(\\d+)");
         }},
        {"replace from tag", Action::ReplaceFromSource,
         [](QWidget& d) {
             Target(d, "0020", "0010");
             Sequence(d, "0008", "1115", "2");
             Text(InFormOf<CEditEx>(d, "182", "1168"), "0010");
             Text(InFormOf<CEditEx>(d, "182", "1169"), "0020");
             InFormOf<QCheckBox>(d, "182", "1153")->setChecked(true);
             Text(InFormOf<CEditEx>(d, "182", "1170"), "0010");
             Text(InFormOf<CEditEx>(d, "182", "1171"), "1002");
             Text(InFormOf<CEditEx>(d, "182", "1172"), "1");
             InFormOf<QCheckBox>(d, "182", "1173")->setChecked(true);
             Text(InFormOf<CEditEx>(d, "182", "1174"), "^(\\d{3})");
             Text(InFormOf<CEditEx>(d, "182", "1176"), "X$1");
             InFormOf<QCheckBox>(d, "182", "1157")->setChecked(true);
             Text(InFormOf<CEditEx>(d, "182", "1158"), "^.*$");
         }},
        {"delete", Action::Delete, [](QWidget& d) { Target(d, "0010", "1000"); }},
        {"clear a stretch", Action::Clear,
         [](QWidget& d) {
             Target(d, "0010", "0020");
             Text(InFormOf<CEditEx>(d, "183", "1162"), "2");
             Text(InFormOf<CEditEx>(d, "183", "1144"), "65535");
         }},
        {"clear all", Action::Clear,
         [](QWidget& d) {
             Target(d, "0010", "0020");
             InFormOf<QCheckBox>(d, "183", "1161")->setChecked(true);
         }},
        {"new UID", Action::NewUID, [](QWidget& d) { Target(d, "0008", "0018"); }},
        {"leading zeros", Action::LeadingZeros,
         [](QWidget& d) {
             Target(d, "0010", "0020");
             Text(InFormOf<CEditEx>(d, "184", "1163"), "12");
         }},
        {"convert to UTF8", Action::ConvertToUtf8,
         [](QWidget& d) { Text(Own<CEditEx>(d, "1137"), "to UTF-8"); }},
    };
}

TEST_F(CAttributeActionDlgTest, ActionsOfEveryTypeSurviveSaveReadAndEdit)
{
    testsupport::TempDir temp;
    const fs::path first = temp / "router.xml";
    const fs::path second = temp / "again.xml";
    const fs::path third = temp / "edited.xml";

    std::vector<std::string> built;
    {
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
            ASSERT_EQ(dialog.result(), QDialog::Accepted) << (prompter.messages.empty() ? "" : prompter.messages.back().text.toStdString());
            auto action = dialog.CreateAction();
            ASSERT_NE(action, nullptr);
            EXPECT_EQ(action->getType(), b.type);
            built.push_back(Saved(*action));
            rule->GetActions().push_back(std::move(action));
        }
        configuration.attributes.push_back(std::move(rule));
        ASSERT_TRUE(configuration.SaveXMLConfiguration(first.string()));
    }
    EXPECT_TRUE(prompter.messages.empty());
    // What the dialog made of the fields: the item numbers as entered, "clear all" as the whole value.
    EXPECT_NE(built[0].find(R"(seqkey="00101002" seqitem="1")"), std::string::npos) << built[0];
    EXPECT_NE(built[4].find(R"(seqkey="00081115" seqitem="2" sourcetag="00100020" sourceseq="00101002" sourceseqitem="1")"),
              std::string::npos)
        << built[4];
    EXPECT_NE(built[7].find(R"(start="0" count="18446744073709551615")"), std::string::npos) << built[7];

    DcmConfiguration read;
    ASSERT_TRUE(read.ReadXMLConfiguration(first.string()));
    ASSERT_TRUE(read.SaveXMLConfiguration(second.string()));
    EXPECT_EQ(testsupport::ReadFile(second), testsupport::ReadFile(first));

    // Each action read back, opened and confirmed unchanged, stays as it was.
    ASSERT_EQ(read.attributes.size(), 1u);
    size_t index = 0;
    for (auto& action : read.attributes.list().front()->GetActions()) {
        SCOPED_TRACE(built[index]);
        CAttributeActionDlg dialog(prompter, action.get());
        dialog.show();
        ClickOk(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(Saved(*action), built[index]);
        ++index;
    }
    ASSERT_TRUE(read.SaveXMLConfiguration(third.string()));
    EXPECT_EQ(testsupport::ReadFile(third), testsupport::ReadFile(first));
}

TEST_F(CAttributeActionDlgTest, ClearingTheSequenceBoxesLeavesTheSequences)
{
    auto action = Dicom::DcmAttributeActionFactory::create(0, Action::ReplaceFromSource);
    TiXmlElement node("action");
    node.SetAttribute("tagkey", "00100020");
    node.SetAttribute("seqkey", "00081115");
    node.SetAttribute("seqitem", "-2");  // "append a new item": no number the field can show
    node.SetAttribute("sourcetag", "00100020");
    node.SetAttribute("sourceseq", "00101002");
    node.SetAttribute("sourceseqitem", "3");
    ASSERT_TRUE(action->load(&node));

    CAttributeActionDlg dialog(prompter, action.get());
    dialog.show();
    EXPECT_TRUE(Own<QCheckBox>(dialog, "1153")->isChecked());
    EXPECT_EQ(Own<CEditEx>(dialog, "1048")->text(), "") << "-2 is not shown as another item";
    EXPECT_EQ(InFormOf<CEditEx>(dialog, "182", "1172")->text(), "3");
    ClickOk(dialog);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Please, enter a sequence item (1-999).");

    Own<QCheckBox>(dialog, "1153")->setChecked(false);
    InFormOf<QCheckBox>(dialog, "182", "1153")->setChecked(false);
    ClickOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const std::string saved = Saved(*action);
    EXPECT_NE(saved.find(R"(seqkey="ffffffff" seqitem="0")"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"(sourceseq="ffffffff" sourceseqitem="0")"), std::string::npos) << saved;
}

TEST_F(CAttributeActionDlgTest, TesterTextsComeBackOnlyOnYes)
{
    struct Case {
        std::string name;
        const char* form;
        const char* checkId;
        const char* buttonId;
        const char* expressionId;
        const char* formatId;  // null: the tester gets an empty format
        bool close;            // "Close", else Escape
        std::vector<Answer> answers;
        std::vector<QString> questions;
        bool applied;
    };
    const QString both = "The regular expression or replacement string changed. Do you want to apply the changes?";
    const QString one = "The regular expression changed. Do you want to apply it?";
    const Case cases[] = {
        {"replace from string, Yes", "181", "1152", "1155", "1167", "1166", true, {Answer::Yes}, {both}, true},
        {"replace from string, No", "181", "1152", "1155", "1167", "1166", true, {Answer::No}, {both}, false},
        {"replace from string, Escape", "181", "1152", "1155", "1167", "1166", false, {}, {}, false},
        {"source expression, Yes", "182", "1173", "1175", "1174", "1176", true, {Answer::Yes}, {both}, true},
        {"target expression, Yes", "182", "1157", "1159", "1158", nullptr, true, {Answer::Yes}, {one}, true},
        {"target expression, Escape", "182", "1157", "1159", "1158", nullptr, false, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.messages.clear();
        prompter.answers.assign(c.answers.begin(), c.answers.end());
        CAttributeActionDlg dialog(prompter);
        dialog.show();
        Type(dialog, c.form == std::string("181") ? Action::ReplaceFromString : Action::ReplaceFromSource);
        InFormOf<QCheckBox>(dialog, c.form, c.checkId)->setChecked(true);
        auto* expression = InFormOf<CEditEx>(dialog, c.form, c.expressionId);
        CEditEx* format = c.formatId ? InFormOf<CEditEx>(dialog, c.form, c.formatId) : nullptr;
        Text(expression, "\\d+");
        if (format)
            Text(format, "#");

        QString passedFormat = "unset";
        prompter.onExec = [&](QDialog& shown) {
            auto* tester = dynamic_cast<CRegexTestDlg*>(&shown);
            ASSERT_NE(tester, nullptr);
            auto* testerExpression = tester->findChild<CEditEx*>("1167");
            auto* testerFormat = tester->findChild<CEditEx*>("1168");
            EXPECT_EQ(testerExpression->text(), "\\d+");
            passedFormat = testerFormat->text();
            testerExpression->setText("[a-z]+");
            testerFormat->setText("<$&>");
            if (c.close)
                tester->findChild<QPushButton*>("1")->click();
            else
                QTest::keyClick(testerExpression, Qt::Key_Escape);
        };
        InFormOf<QPushButton>(dialog, c.form, c.buttonId)->click();
        EXPECT_EQ(prompter.execCount, 1);
        prompter.execCount = 0;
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

TEST_F(CAttributeActionDlgTest, Screenshots)
{
    Dicom::DcmAttributeActionReplaceFromString replace;
    replace.setTagKey(DCM_PatientName);
    replace.setSeqKey(DCM_OtherPatientIDsSequence);
    replace.setSeqItem(1);
    replace.setSourceString("$1^ANON");
    replace.setUseRegexReplace(true);
    replace.setRegexReplace("^([^^]*)\\^.*$");
    replace.setDescription("Keep the family name only");
    CAttributeActionDlg edit(prompter, &replace);
    edit.show();
    EXPECT_TRUE(std::filesystem::exists(testsupport::SaveScreenshot(edit, "configurator-attribute-action-edit")));

    const auto builds = BuildsOfEveryType();
    for (const auto& b : builds) {
        CAttributeActionDlg dialog(prompter);
        dialog.show();
        Type(dialog, b.type);
        b.fill(dialog);
        std::string name = "configurator-attribute-action-" + std::to_string(b.type);
        if (b.name == "clear all")
            name += "-all";
        EXPECT_TRUE(std::filesystem::exists(testsupport::SaveScreenshot(dialog, name)));
    }
}

} // namespace

// Long dictionary names beside the tag fields: a long one whole, a longer one cut with "..."
// and whole in its tooltip.
TEST_F(CAttributeActionDlgTest, LongTagNamesShowWholeOrInTheirTooltip)
{
    CAttributeActionDlg dialog(prompter);
    Type(dialog, Action::ReplaceFromSource);
    dialog.show();
    QApplication::processEvents();
    auto* name = Own<QLabel>(dialog, "1157");
    ASSERT_NE(name, nullptr);
    const QString longName = "ReferencedPerformedProcedureStepSequence";
    const QString longerName = "FrameOfReferenceToDisplayedCoordinateSystemTransformationMatrix";
    Target(dialog, "0008", "1111");
    ASSERT_EQ(name->text(), longName);
    EXPECT_GE(name->contentsRect().width(), name->fontMetrics().horizontalAdvance(longName));

    Target(dialog, "0070", "030b");
    ASSERT_EQ(name->text(), longerName);
    testsupport::SaveScreenshot(dialog, "configurator-attribute-action-long-name");
    EXPECT_LT(name->contentsRect().width(), name->fontMetrics().horizontalAdvance(longerName));
    EXPECT_EQ(name->toolTip(), longerName);
    EXPECT_EQ(InFormOf<QLabel>(dialog, "182", "1160")->minimumWidth(), name->minimumWidth());
}
