// The XML form of rules, actions and conditions: attribute names, order, defaults, reading
// rules, the section envelope and the round trip.

#include "AttributeTestSupport.h"
#include "Dicom/attributes/actions/DcmAttributeActionClear.h"
#include "Dicom/attributes/actions/DcmAttributeActionFactory.h"
#include "Dicom/attributes/actions/DcmAttributeActionLeadingZeros.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionCompare.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionExists.h"
#include "Dicom/attributes/conditions/DcmAttributeConditionFactory.h"
#include "Dicom/core/DcmUtils.h"
#include "support/LogCapture.h"
#include "common/XMLParser.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <tinyxml.h>

#include <gtest/gtest.h>

using namespace AttrTest;
using namespace TestSupport;
using namespace Dicom;

namespace {

// Prints with TiXmlPrinter in stream mode, so the text has no line breaks or indentation and a
// whole element can be compared as one string; empty elements print as `<name ... />` with a space
// before the slash, which every expected string relies on.
std::string Print(const TiXmlNode& node)
{
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    node.Accept(&printer);
    return printer.CStr();
}

// Parses one element from text; the document lives as long as the returned holder.
struct Element {
    // A parse error is reported as a non-fatal expectation that includes the input text, so the
    // test goes on and get() can then return null.
    explicit Element(const std::string& xml)
    {
        // The UTF-8 encoding is passed explicitly, so character references and non-ASCII text are
        // read as UTF-8 whatever the text declares.
        document.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
        EXPECT_FALSE(document.Error()) << xml;
    }
    // The element is owned by document, so the pointer is valid only while this holder lives; it
    // is null when the parse failed.
    TiXmlElement* get() { return document.RootElement(); }
    TiXmlDocument document;
};

// Each action type from 0 to 9 is created with its defaults and saved into a fresh element. The
// base attributes (type, description, tagkey, seqkey, seqitem) come first, then the type's own
// attributes in a fixed order. Since the printed text is compared whole, reordering or renaming an
// attribute in any save method breaks this test.
TEST(ActionXml, SaveWritesEveryAttributeInOrder)
{
    // Indexed by type value. The type 6 count is the largest 64-bit unsigned value,
    // 18446744073709551615, and the default seqitem written by a newly created action is -1.
    const char* expected[] = {
        R"(<action type="0" description="" tagkey="ffffffff" seqkey="ffffffff" seqitem="-1" tagvalue="" />)",
        R"(<action type="1" description="" tagkey="ffffffff" seqkey="ffffffff" seqitem="-1" prefix="" />)",
        R"(<action type="2" description="" tagkey="ffffffff" seqkey="ffffffff" seqitem="-1" prefix="" />)",
        R"(<action type="3" description="" tagkey="ffffffff" seqkey="ffffffff" seqitem="-1" sourcestring="" regexreplace="" useregexreplace="false" />)",
        R"(<action type="4" description="" tagkey="ffffffff" seqkey="ffffffff" seqitem="-1" sourcetag="ffffffff" sourceseq="ffffffff" sourceseqitem="-1" regexsource="" replacesource="" useregexsource="false" regexreplace="" useregexreplace="false" />)",
        R"(<action type="5" description="" tagkey="ffffffff" seqkey="ffffffff" seqitem="-1" />)",
        R"(<action type="6" description="" tagkey="ffffffff" seqkey="ffffffff" seqitem="-1" start="0" count="18446744073709551615" />)",
        R"(<action type="7" description="" tagkey="ffffffff" seqkey="ffffffff" seqitem="-1" />)",
        R"(<action type="8" description="" tagkey="ffffffff" seqkey="ffffffff" seqitem="-1" count="1" />)",
        R"(<action type="9" description="" tagkey="ffffffff" seqkey="ffffffff" seqitem="-1" />)",
    };
    for (int type = 0; type <= 9; ++type) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        // The integer loop variable is cast to the enum, so this also checks that the factory
        // handles each of the ten values.
        auto action = DcmAttributeActionFactory::create(0, static_cast<DcmAttributeAction::Type>(type));
        TiXmlElement element("action");
        // save only adds attributes to the element it is given; the element's name is chosen by
        // the caller.
        EXPECT_TRUE(action->save(&element));
        EXPECT_EQ(Print(element), expected[type]);
    }
    // The capture is set up just before the one call whose log text is checked.
    LogCapture capture;
    // With a null element, save returns false and logs an error about the base attributes.
    EXPECT_FALSE(DcmAttributeActionFactory::create(0, DcmAttributeAction::Add)->save(nullptr));
    EXPECT_TRUE(capture.Has(kError, "Config: failed to save action base attributes"));
}

// Types 0 and 1 write the tag attributes after istrue and isregex, types 2 and 3 write none, and
// type 0 is the only one with no match attribute, as the expected strings show.
TEST(ConditionXml, SaveWritesEveryAttributeInOrder)
{
    const char* expected[] = {
        R"(<condition type="0" description="" istrue="true" isregex="false" tagkey="ffffffff" seqkey="ffffffff" seqitem="-1" />)",
        R"(<condition type="1" description="" istrue="true" isregex="false" tagkey="ffffffff" seqkey="ffffffff" seqitem="-1" match="" />)",
        R"(<condition type="2" description="" istrue="true" isregex="false" match="" />)",
        R"(<condition type="3" description="" istrue="true" isregex="false" match="" />)",
    };
    for (int type = 0; type <= 3; ++type) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        auto condition = DcmAttributeConditionFactory::create(0, static_cast<DcmAttributeCondition::Type>(type));
        TiXmlElement element("condition");
        EXPECT_TRUE(condition->save(&element));
        EXPECT_EQ(Print(element), expected[type]);
    }
    LogCapture capture;
    // As for actions, a null element makes save fail and log an error about the base attributes.
    EXPECT_FALSE(DcmAttributeConditionFactory::create(0, DcmAttributeCondition::Compare)->save(nullptr));
    EXPECT_TRUE(capture.Has(kError, "Config: failed to save condition base attributes"));
}

// Each case's attributes are spliced into a Delete action with description "d". Tag keys are read
// in the "(gggg,eeee)", "ggggeeee" and "gggg eeee" forms; seven hex digits fall back to ffff,ffff.
// A seqitem that is absent, empty, non-numeric, has trailing text, is below -1, or is 1000 reads
// as -2. The values 3 and 999 are kept.
TEST(ActionXml, BaseAttributesAreRead)
{
    struct {
        const char* attributes;
        Uint16 tagGroup, tagElement;
        int seqitem;
    } const cases[] = {
        {R"x(tagkey="(0010,0020)" seqitem="3")x", 0x0010, 0x0020, 3},
        {R"(tagkey="00100020")", 0x0010, 0x0020, -2}, // seqitem absent
        {R"(tagkey="0010 0020" seqitem="")", 0x0010, 0x0020, -2},
        {R"(tagkey="0010002" seqitem="1000")", 0xffff, 0xffff, -2},
        {R"(seqitem="-3")", 0xffff, 0xffff, -2},
        {R"(seqitem="-2")", 0xffff, 0xffff, -2},
        {R"(seqitem="abc")", 0xffff, 0xffff, -2}, // not a number: the default, with a WARN
        {R"(seqitem="12abc")", 0xffff, 0xffff, -2},
        {R"(seqitem="999")", 0xffff, 0xffff, 999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        // For the first case this builds `<action type="5" description="d" tagkey="(0010,0020)"
        // seqitem="3"/>`.
        Element element(std::string("<action type=\"5\" description=\"d\" ") + c.attributes + "/>");
        // The action type is passed to load explicitly rather than taken from the XML.
        auto action = DcmAttributeActionFactory::load(0, DcmAttributeAction::Delete, element.get());
        // A null result is reported, and the loop skips to the next case so it never dereferences
        // null.
        EXPECT_TRUE(action);
        if (!action)
            continue;
        EXPECT_EQ(action->getTagKey(), DcmTagKey(c.tagGroup, c.tagElement));
        EXPECT_EQ(action->getSeqItem(), c.seqitem);
        EXPECT_EQ(action->getDescription(), "d");
    }
    LogCapture capture;
    // The first argument, 2, shows up in the log prefix as Attributes<2>. A null node gives a null
    // result and an error saying the action is skipped.
    EXPECT_FALSE(DcmAttributeActionFactory::load(2, DcmAttributeAction::Add, nullptr));
    EXPECT_TRUE(capture.Has(kError, "Attributes<2>: invalid action xml node (skip action)"));
}

// When number or tag text cannot be converted, load lets the standard conversion exceptions
// escape. Each case's what() text must match exactly, so the message tells which conversion
// failed. Tag keys go through stoi, and count and start go through stoull.
TEST(ActionXml, UnreadableNumbersAndTagsThrow)
{
    struct {
        const char* xml;
        const char* what;
    } const cases[] = {
        {R"(<action type="5" tagkey="zzzz0010"/>)", "invalid stoi argument"},
        {R"x(<action type="5" seqkey="(0010,zzzz)"/>)x", "invalid stoi argument"},
        {R"(<action type="8" count=""/>)", "invalid stoull argument"},
        {R"(<action type="8" count="abc"/>)", "invalid stoull argument"},
        {R"(<action type="6" start="99999999999999999999"/>)", "stoull argument out of range"},
        {R"(<action type="4" sourcetag="gggg0010"/>)", "invalid stoi argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        Element element(c.xml);
        // Reads the XML's own type attribute, so each case loads the action kind that its text
        // names.
        const int type = XMLParser::toInt(element.get()->Attribute("type"), 0, 0, 9);
        try {
            DcmAttributeActionFactory::load(0, static_cast<DcmAttributeAction::Type>(type), element.get());
            // This is reached only when load returned without throwing.
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.what);
        }
    }
    // stoull's rules otherwise: "12abc" reads 12, "-1" wraps to the largest value.
    Element zeros(R"(<action type="8" count="12abc"/>)");
    auto action = DcmAttributeActionFactory::load(0, DcmAttributeAction::LeadingZeros, zeros.get());
    // The static_cast is valid only because the factory was asked for LeadingZeros.
    EXPECT_EQ(static_cast<DcmAttributeActionLeadingZeros&>(*action).getCount(), 12u);
    // start="-1" wraps to UINT64_MAX, and the leading space in count=" 5" is skipped, which gives
    // 5.
    Element clear(R"(<action type="6" start="-1" count=" 5"/>)");
    action = DcmAttributeActionFactory::load(0, DcmAttributeAction::Clear, clear.get());
    EXPECT_EQ(static_cast<DcmAttributeActionClear&>(*action).getStart(), UINT64_MAX);
    EXPECT_EQ(static_cast<DcmAttributeActionClear&>(*action).getCount(), 5u);
}

// A Compare condition with match "M*". Unlike actions, a seqitem of -1 or 1000 reads as 0 here,
// and 7 is kept. istrue and isregex accept words such as "no" and "ON", while text that is empty
// or unreadable ("maybe") leaves the defaults true and false.
TEST(ConditionXml, AttributesAreRead)
{
    struct {
        const char* attributes;
        int seqitem;
        bool istrue, isregex;
    } const cases[] = {
        {R"(seqitem="-1")", 0, true, false}, // the default written back reads as 0
        {R"(seqitem="1000")", 0, true, false},
        {R"(seqitem="7" istrue="no" isregex="ON")", 7, false, true},
        {R"(istrue="maybe" isregex="")", 0, true, false}, // unreadable: kept
        {R"()", 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        Element element(std::string("<condition type=\"1\" ") + c.attributes + " match=\"M*\"/>");
        auto condition = DcmAttributeConditionFactory::load(0, DcmAttributeCondition::Compare, element.get());
        EXPECT_TRUE(condition);
        if (!condition)
            continue;
        // The static_cast is valid only because the factory was asked for Compare.
        const auto& compare = static_cast<DcmAttributeConditionCompare&>(*condition);
        EXPECT_EQ(compare.getSeqItem(), c.seqitem);
        EXPECT_EQ(compare.isTrue(), c.istrue);
        EXPECT_EQ(compare.isRegex(), c.isregex);
        EXPECT_EQ(compare.getMatch(), "M*");
    }
}

// The root has version="3", so the version-2 callback must never run. In the section, comments are
// skipped and enable="yes" reads as true. Action type 12 is read as Add, and an element named
// "whatever" in the actionlist is still read as an action. An attributelist that follows a rule is
// read as a rule with no name. The tagkey of "two" throws, which ends the load, keeps the rules
// read so far and leaves "three" unread.
TEST(SectionXml, ReadingTheSection)
{
    TiXmlDocument document;
    document.Parse(R"(<vedazoriv version="3"><common/>
      <attributes enable="yes">
        <!-- a comment -->
        <attribute name="one" description="first">
          <actionlist>
            <!-- another -->
            <action type="12" tagkey="00100021" tagvalue="read as add"/>
            <whatever type="5" tagkey="00100030"/>
          </actionlist>
          <conditionlist listtype="1">
            <condition tagkey="00100020" match="*"/>
            <condition type="7" match="X"/>
            <condition type="2" match="MOD*"/>
          </conditionlist>
        </attribute>
        <attributelist/>
        <attribute name="two"><actionlist><action type="5" tagkey="zzzz0010"/></actionlist></attribute>
        <attribute name="three"/>
      </attributes></vedazoriv>)",
                   nullptr, TIXML_ENCODING_UTF8);
    ASSERT_FALSE(document.Error());
    DcmAttributes rules;
    bool enable = false;
    LogCapture capture;
    // The variable starts as true, so the assignment inside the expectation proves that
    // loadSection wrote false.
    bool converted = true;
    EXPECT_FALSE(converted = rules.loadSection(document.RootElement(), enable,
                                               [](TiXmlNode*) { ADD_FAILURE() << "not version 2"; }));
    EXPECT_TRUE(enable);
    // "one" and the "attributelist" (read as a rule: a rule came before it) stay; "two" stops the
    // reading with the exception's text, "three" is not read.
    EXPECT_TRUE(capture.Has(kWarn, "Config: failed to load attribute rules - attribute rules not "
                                   "available (invalid stoi argument)"))
        << capture.Dump();
    // The two rules are "one" and the attributelist element read as a rule.
    ASSERT_EQ(rules.size(), 2u);
    const DcmAttribute& one = *rules.list().front();
    EXPECT_EQ(one.GetName(), "one");
    EXPECT_EQ(one.GetDescription(), "first");
    ASSERT_EQ(one.GetActions().size(), 2u);
    // Taken together with the next line, this shows the "whatever" element became the Delete
    // action.
    EXPECT_EQ(one.GetActions().list().front()->getType(), DcmAttributeAction::Add);
    EXPECT_EQ(one.GetActions().list().back()->getType(), DcmAttributeAction::Delete);
    EXPECT_EQ(one.GetConditions().getListType(), 1);
    ASSERT_EQ(one.GetConditions().size(), 3u);
    std::vector<int> types;
    for (const auto& condition : one.GetConditions())
        types.push_back(condition->getType());
    // The first condition has no type and the second has type 7; both take listtype 1.
    EXPECT_EQ(types, (std::vector<int>{1, 1, 2})); // missing or unknown type: the list type
    // The last rule is the attributelist, which has no name attribute, so its name is empty.
    EXPECT_EQ(rules.list().back()->GetName(), "");
}

// With no version on the root and an attributelist as the first element of the section,
// loadSection hands that node to the callback and returns true without loading any rules. The
// attribute after it is not read. Without an attributes node, loadSection returns false and logs a
// warning.
TEST(SectionXml, VersionTwoAndMissingSection)
{
    TiXmlDocument document;
    document.Parse(R"(<vedazoriv><attributes enable="true"><!-- c --><attributelist>
        <attribute type="1"/></attributelist><attribute name="ignored"/></attributes></vedazoriv>)",
                   nullptr, TIXML_ENCODING_UTF8);
    DcmAttributes rules;
    bool enable = false;
    TiXmlNode* handed = nullptr;
    EXPECT_TRUE(rules.loadSection(document.RootElement(), enable, [&](TiXmlNode* n) { handed = n; }));
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(handed->ValueStr(), "attributelist");
    EXPECT_TRUE(rules.empty());

    TiXmlDocument empty;
    empty.Parse("<vedazoriv/>", nullptr, TIXML_ENCODING_UTF8);
    LogCapture capture;
    enable = true;
    // An empty callback is passed; it is not called because no section is found.
    EXPECT_FALSE(rules.loadSection(empty.RootElement(), enable, {}));
    EXPECT_TRUE(capture.Has(kWarn, "Config: failed to load attribute rules - attribute rules not "
                                   "available (attributes node not found)"));
}

// Rules loaded from text are saved under a new root with enable="false". A rule without lists
// writes only name and description. A missing description is written as description="". An action
// read without seqitem writes seqitem="-2" and the default seqkey. A type 3 condition writes no
// tag attributes.
TEST(SectionXml, WritingTheSection)
{
    DcmAttributes rules;
    LoadRules(rules, R"(<attributes><attribute name="bare" description="nothing"/>
      <attribute name="r"><actionlist><action type="5" tagkey="00100020"/></actionlist>
      <conditionlist listtype="1"><condition type="3" match="R*"/></conditionlist></attribute></attributes>)");
    TiXmlDocument document;
    TiXmlNode* root = document.InsertEndChild(TiXmlElement("vedazoriv"));
    EXPECT_TRUE(rules.saveSection(root, false));
    EXPECT_EQ(
        Print(document),
        R"(<vedazoriv><attributes enable="false"><attribute name="bare" description="nothing" />)"
        R"(<attribute name="r" description=""><actionlist><action type="5" description="" tagkey="00100020" seqkey="ffffffff" seqitem="-2" /></actionlist>)"
        R"(<conditionlist listtype="1"><condition type="3" description="" istrue="true" isregex="false" match="R*" /></conditionlist></attribute></attributes></vedazoriv>)");

    LogCapture capture;
    // A null root makes saveSection fail and log that the attributes node could not be added.
    EXPECT_FALSE(rules.saveSection(nullptr, true));
    EXPECT_TRUE(capture.Has(kError, "Config: failed to save attribute rules (failed to add attributes node)"));
}

// The rules are loaded, saved, loaded from the saved text and saved again, and the two saved texts
// must be equal. This proves each field survives a save and load without a change, independent of
// the original's whitespace and layout. The character reference &#xE9; and &amp; are decoded when
// read, and escaped again when saved.
TEST(SectionXml, RoundTripKeepsEveryField)
{
    const std::string original = R"x(<attributes>
      <attribute name="all actions" description="t&#xE9;st &amp; more">
        <actionlist>
          <action type="0" description="a0" tagkey="00100021" seqkey="00101002" seqitem="2" tagvalue="V &lt;1&gt;"/>
          <action type="1" description="a1" tagkey="00100020" seqkey="ffffffff" seqitem="-1" prefix="P-"/>
          <action type="2" description="a2" tagkey="00100020" seqkey="ffffffff" seqitem="-2" prefix="-S"/>
          <action type="3" description="a3" tagkey="00100010" seqkey="ffffffff" seqitem="0" sourcestring="ID-$1" regexreplace="(\d+)" useregexreplace="true"/>
          <action type="4" description="a4" tagkey="00200010" seqkey="ffffffff" seqitem="-2" sourcetag="0020000d" sourceseq="00101002" sourceseqitem="2" regexsource="^(\d{3})" replacesource="X$1" useregexsource="true" regexreplace="^.*$" useregexreplace="true"/>
          <action type="5" description="a5" tagkey="00100030" seqkey="ffffffff" seqitem="999"/>
          <action type="6" description="a6" tagkey="00100020" seqkey="ffffffff" seqitem="-2" start="2" count="3"/>
          <action type="7" description="a7" tagkey="00080018" seqkey="ffffffff" seqitem="-2"/>
          <action type="8" description="a8" tagkey="00100020" seqkey="ffffffff" seqitem="-2" count="10"/>
        </actionlist>
        <conditionlist listtype="1">
          <condition type="0" description="c0" istrue="false" isregex="false" tagkey="00100020" seqkey="00101002" seqitem="1"/>
          <condition type="1" description="c1" istrue="true" isregex="true" tagkey="00080060" seqkey="ffffffff" seqitem="0" match="^CT$"/>
          <condition type="2" description="c2" istrue="true" isregex="false" match="MOD*"/>
          <condition type="3" description="c3" istrue="false" isregex="true" match="R.*"/>
        </conditionlist>
      </attribute>
      <attribute name="empty" description=""/>
    </attributes>)x";
    DcmAttributes first;
    LoadRules(first, original);
    // Only saved text is compared below, because the original differs from it in whitespace and in
    // how empty elements are written.
    const std::string saved = SaveRules(first);
    DcmAttributes second;
    LoadRules(second, saved);
    EXPECT_EQ(SaveRules(second), saved);
    ASSERT_EQ(second.size(), 2u);
    const DcmAttribute& rule = *second.list().front();
    // The character reference is held as its two UTF-8 bytes, and &amp; as a plain ampersand.
    EXPECT_EQ(rule.GetDescription(), "t\xC3\xA9st & more");
    EXPECT_EQ(rule.GetActions().size(), 9u);
    EXPECT_EQ(rule.GetConditions().size(), 4u);
    // Spot checks that the text is the file's, not the defaults.
    EXPECT_NE(saved.find(R"(tagvalue="V &lt;1&gt;")"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"x(sourceseqitem="2" regexsource="^(\d{3})" replacesource="X$1")x"), std::string::npos)
        << saved;
    EXPECT_NE(saved.find(R"(start="2" count="3")"), std::string::npos) << saved;
    EXPECT_NE(
        saved.find(
            R"(<condition type="0" description="c0" istrue="false" isregex="false" tagkey="00100020" seqkey="00101002" seqitem="1" />)"),
        std::string::npos)
        << saved;
    // A rule with an empty description still writes the attribute and is printed as an empty
    // element.
    EXPECT_NE(saved.find(R"(<attribute name="empty" description="" />)"), std::string::npos) << saved;
}

} // namespace
