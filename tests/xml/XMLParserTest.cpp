/*
 * Exercises XMLParser against real files in temporary folders: path-based reads and writes that
 * address children by index, node-level navigation and editing, load and save behaviour on unusual
 * files and failing writes, and the text conversion helpers. Debug output is captured with
 * DebugCapture, so a test can require either silence or an exact list of error messages. Most
 * tests are tables that pair an input with its expected result and name the failing row through
 * SCOPED_TRACE or a streamed message.
 */
#include "support/DebugCapture.h"
#include "support/TestSupport.h"
#include "common/XMLParser.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <clocale>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// A small router-like document: a comment and a text node inside the list shift the indexes.
const char* const kSample = "<?xml version=\"1.0\"?>\n"
                            "<!-- top comment -->\n"
                            "<vedazoriv version=\"3\">\n"
                            "  <common loglevel=\"20000\" logmode=\"1\"/>\n"
                            "  <entities>\n"
                            "    <entitylist>\n"
                            "      <entity alias=\"A\" aetitle=\"AE_A\"/>\n"
                            "      <!-- disabled -->\n"
                            "      <entity alias=\"B\" aetitle=\"AE_B\">\n"
                            "        <alias name=\"x\"/>\n"
                            "        <alias name=\"y\"/>\n"
                            "      </entity>\n"
                            "      <other/>\n"
                            "    </entitylist>\n"
                            "  </entities>\n"
                            "</vedazoriv>\n";

// Typed null pointers keep it explicit which overload a call means, since both a node form and a
// section-name form exist for several methods.
TiXmlNode* const kNoNode = nullptr;
const char* const kNoText = nullptr;

// Turns a possibly null C string into an optional, so EXPECT_EQ compares contents rather than
// pointers and a null result prints as nullopt.
std::optional<std::string> Opt(const char* text)
{
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

// Every call writes the same out.xml, so each result replaces the previous one; EXPECT rather than
// ASSERT lets the caller's comparison still report what was read.
std::string Saved(const XMLParser& parser, const TempDir& dir)
{
    const std::string path = (dir / "out.xml").string();
    EXPECT_TRUE(parser.save(path.c_str())) << std::strerror(errno);
    return ReadFile(path);
}

class XMLParserFile : public ::testing::Test {
protected:
    // Each test gets a fresh folder and a parser loaded from kSample; a failed load stops the test
    // before any read runs against an empty document.
    void SetUp() override
    {
        WriteFile(dir_ / "router.xml", kSample);
        ASSERT_TRUE(parser_.load((dir_ / "router.xml").c_str()));
    }
    TempDir dir_;
    XMLParser parser_;
};

} // namespace

TEST_F(XMLParserFile, PathReadsCountEveryNodeKind)
{
    // A row picks the call form from its fields: no list means the section-only form, j equal to
    // -9 the one-index form, anything else the two-index form.
    struct Case {
        const char* section;
        const char* list;
        int i, j; // -9: not used by the form
        const char* name;
        // nullopt means the call must return a null pointer.
        std::optional<std::string> expected;
    };
    // Indexes count every child of entitylist, not only elements: 0 is entity A, 1 the comment, 2
    // entity B, 3 <other/>, and 4 is past the end. Negative indexes, unknown names and children
    // without the attribute all give null.
    const std::vector<Case> cases = {
        {"common", nullptr, -9, -9, "loglevel", "20000"},
        {"common", nullptr, -9, -9, "missing", std::nullopt},
        {"nosection", nullptr, -9, -9, "loglevel", std::nullopt},
        {"entities", "entitylist", 0, -9, "aetitle", "AE_A"},
        {"entities", "entitylist", 1, -9, "aetitle", std::nullopt}, // the comment
        {"entities", "entitylist", 2, -9, "aetitle", "AE_B"},
        {"entities", "entitylist", 3, -9, "aetitle", std::nullopt}, // <other/> has none
        {"entities", "entitylist", 4, -9, "aetitle", std::nullopt}, // past the end
        {"entities", "entitylist", -1, -9, "aetitle", std::nullopt},
        {"entities", "nolist", 0, -9, "aetitle", std::nullopt},
        {"entities", "entitylist", 2, 1, "name", "y"},
        {"entities", "entitylist", 2, 2, "name", std::nullopt},
        {"entities", "entitylist", 2, -1, "name", std::nullopt},
        {"entities", "entitylist", -1, 0, "name", std::nullopt},
        {"entities", "entitylist", 0, 0, "name", std::nullopt}, // entry without children
    };
    // Capture starts before the reads, so the last check can require that none of them wrote a
    // debug message.
    DebugCapture debug;
    for (const Case& c : cases) {
        std::optional<std::string> got;
        if (c.list == nullptr)
            got = Opt(parser_.getAttribute(c.section, c.name));
        else if (c.j == -9)
            got = Opt(parser_.getAttribute(c.section, c.list, c.i, c.name));
        else
            got = Opt(parser_.getAttribute(c.section, c.list, c.i, c.j, c.name));
        // The streamed path and indexes identify the failing row, since the loop gives no other
        // context.
        EXPECT_EQ(got, c.expected) << c.section << "/" << (c.list ? c.list : "") << " " << c.i << "," << c.j << " "
                                   << c.name;
    }
    // Four children: two entities, the comment and <other/>; a comment, a negative index or an
    // unknown list counts as zero children.
    EXPECT_EQ(parser_.getNumberOfChilds("entities", "entitylist"), 4);
    EXPECT_EQ(parser_.getNumberOfChilds("entities", "entitylist", 2), 2);
    EXPECT_EQ(parser_.getNumberOfChilds("entities", "entitylist", 1), 0); // comment
    EXPECT_EQ(parser_.getNumberOfChilds("entities", "entitylist", -1), 0);
    EXPECT_EQ(parser_.getNumberOfChilds("entities", "nolist"), 0);
    EXPECT_STREQ(parser_.getRootName(), "vedazoriv");
    EXPECT_STREQ(XMLParser::getAttribute(parser_.getRoot(), "version"), "3");
    EXPECT_TRUE(debug.Texts().empty()) << debug.Dump(); // reads report nothing
}

TEST_F(XMLParserFile, NodeFormsNavigateAndEdit)
{
    // getChild by name returns null for a null parent without reporting it, so a broken chain
    // reaches the ASSERT instead of crashing.
    TiXmlNode* list = XMLParser::getChild(XMLParser::getChild(parser_.getRoot(), "entities"), "entitylist");
    ASSERT_NE(list, nullptr);
    const int count = XMLParser::getNumberOfChilds(list);
    EXPECT_EQ(count, 4);
    // Valid indexes run from 0 to count - 1; count itself and -1 both give null.
    EXPECT_EQ(XMLParser::getChild(list, count), nullptr);
    EXPECT_EQ(XMLParser::getChild(list, -1), nullptr);
    TiXmlNode* comment = XMLParser::getChild(list, 1);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(XMLParser::getAttribute(comment, "alias"), nullptr);
    // Names match a node's TinyXML value, so a comment is found by its text.
    EXPECT_EQ(XMLParser::getChild(list, " disabled "), comment);
    EXPECT_EQ(XMLParser::getChild(list, "nothing"), nullptr);
    EXPECT_EQ(XMLParser::getNumberOfChilds(kNoNode), 0);

    // The new child is appended last, so it takes index count, the first index that was empty
    // before.
    TiXmlNode* added = XMLParser::addChildToChild(list, "entity");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(XMLParser::getChild(list, count), added);
    XMLParser::setAttribute(added, "aetitle", "AE_C");
    XMLParser::setAttribute(added, "aetitle", "AE_D"); // replaces
    // The path form sees the node-form edits because both work on the same document.
    EXPECT_STREQ(parser_.getAttribute("entities", "entitylist", count, "aetitle"), "AE_D");
    // _insertElement adds an element under the given node and returns the new node.
    TiXmlNode* inserted = XMLParser::_insertElement(added, "alias");
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(inserted->Parent(), added);
    EXPECT_STREQ(inserted->Value(), "alias");
}

TEST(XMLParser, FreshParserBuildsPathsAndRootName)
{
    TempDir dir;
    {
        // Without a root name the document holds a nameless root.
        XMLParser parser;
        // Path writes create the missing section on the way; with no root name set, the root's
        // name reads as an empty string.
        parser.setAttribute("common", "loglevel", "30000");
        EXPECT_STREQ(parser.getRootName(), "");
        EXPECT_STREQ(parser.getAttribute("common", "loglevel"), "30000");
    }
    XMLParser parser;
    parser.setRootName("vedazoriv");
    parser.setAttribute("common", "loglevel", "30000");
    parser.setAttribute("common", "loglevel", "40000");
    // The first call creates entities and entitylist; each call appends one entity, so the two get
    // indexes 0 and 1.
    parser.addChildToChild("entities", "entitylist", "entity");
    parser.addChildToChild("entities", "entitylist", "entity");
    // Index 1 is the second entity; entity 0 stays without attributes, as the saved text shows.
    parser.addAttributeToChildList("entities", "entitylist", 1, "aetitle", "B");
    parser.addChildToGrandchild("entities", "entitylist", 1, "alias");
    // The two-index form addresses child 0 of entity 1, the alias added just before.
    parser.addAttributeToChildList("entities", "entitylist", 1, 0, "name", "x");
    // Non-creating writes do nothing when a step is missing.
    parser.addChildToGrandchild("entities", "entitylist", 5, "alias");
    parser.addChildToGrandchild("forward", "forwardlist", 0, "rule");
    parser.addAttributeToChildList("entities", "entitylist", 0, 3, "name", "z");
    parser.addAttributeToChildList("entities", "nolist", 0, "name", "z");
    parser.addAttributeToChildList("entities", "entitylist", -1, "name", "z");
    parser.setRootName("vedazoriv"); // renaming an existing root keeps its content

    // The saved text has four-space indents, a space before "/>", no declaration, and a single
    // loglevel holding the second value.
    EXPECT_EQ(Saved(parser, dir), "<vedazoriv>\n"
                                  "    <common loglevel=\"40000\" />\n"
                                  "    <entities>\n"
                                  "        <entitylist>\n"
                                  "            <entity />\n"
                                  "            <entity aetitle=\"B\">\n"
                                  "                <alias name=\"x\" />\n"
                                  "            </entity>\n"
                                  "        </entitylist>\n"
                                  "    </entities>\n"
                                  "</vedazoriv>\n");

    // Renaming after content exists changes only the name: the list still holds its two entities.
    parser.setRootName("renamed");
    EXPECT_STREQ(parser.getRootName(), "renamed");
    EXPECT_EQ(parser.getNumberOfChilds("entities", "entitylist"), 2);
}

TEST(XMLParser, MisuseIsReportedOnTheDebugChannel)
{
    XMLParser parser;
    parser.setRootName("root");
    TiXmlNode* root = parser.getRoot();
    // A comment child under the root gives the node-form calls a non-element to refuse.
    TiXmlComment comment("c");
    // The returned pointer is the node inside the tree, which the cases use rather than the local
    // comment.
    TiXmlNode* commentNode = root->InsertEndChild(comment);

    struct Case {
        const char* what;
        std::function<void()> call;
        std::vector<std::string> expected;
    };
    // Each case runs under its own DebugCapture and must produce exactly the listed messages in
    // order; an empty list demands silence. The underscore helpers report a null parent, while the
    // public lookups and reads return null quietly.
    const std::vector<Case> cases = {
        {"path setAttribute null section",
         [&] { parser.setAttribute(kNoText, "n", "v"); },
         {"XMLParser::setAttribute() error: path not consistent"}},
        {"path setAttribute null name",
         [&] { parser.setAttribute("s", nullptr, "v"); },
         {"XMLParser::setAttribute() error: path not consistent"}},
        {"path setAttribute null value",
         [&] { parser.setAttribute("s", "n", nullptr); },
         {"XMLParser::setAttribute() error: no value"}},
        {"node setAttribute null node",
         [&] { XMLParser::setAttribute(kNoNode, "n", "v"); },
         {"XMLParser::setAttribute() error: invalid parent"}},
        {"node setAttribute comment",
         [&] { XMLParser::setAttribute(commentNode, "n", "v"); },
         {"XMLParser::setAttribute() error: invalid parent"}},
        {"node setAttribute null name",
         [&] { XMLParser::setAttribute(root, nullptr, "v"); },
         {"XMLParser::setAttribute() error: path not consistent"}},
        {"node setAttribute null value",
         [&] { XMLParser::setAttribute(root, "n", nullptr); },
         {"XMLParser::setAttribute() error: no value"}},
        {"node addChildToChild null",
         [&] { EXPECT_EQ(XMLParser::addChildToChild(kNoNode, "x"), nullptr); },
         {"XMLParser::addChildToChild() error: invalid parent"}},
        {"_getChild index null",
         [&] { EXPECT_EQ(XMLParser::_getChild(kNoNode, 0), nullptr); },
         {"XMLParser::_getChild() error: parent is NULL"}},
        {"_getChild name null",
         [&] { EXPECT_EQ(XMLParser::_getChild(kNoNode, "x"), nullptr); },
         {"XMLParser::_getChild() error: parent is NULL"}},
        {"_insertElement null",
         [&] { EXPECT_EQ(XMLParser::_insertElement(kNoNode, "x"), nullptr); },
         {"XMLParser::_insertElement() error: parent is NULL"}},
        // The guarded lookups stay silent.
        {"getChild null",
         [&] {
             EXPECT_EQ(XMLParser::getChild(kNoNode, 0), nullptr);
             EXPECT_EQ(XMLParser::getChild(kNoNode, "x"), nullptr);
         },
         {}},
        {"reads with nulls",
         [&] {
             EXPECT_EQ(parser.getAttribute(kNoText, kNoText, 0, "x"), nullptr);
             EXPECT_EQ(XMLParser::getAttribute(kNoNode, "x"), nullptr);
         },
         {}},
    };
    // SCOPED_TRACE names the case, since every failure comes from the same two lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DebugCapture debug;
        c.call();
        EXPECT_EQ(debug.Texts(), c.expected);
    }
    // Nothing of the misuse reached the document.
    EXPECT_EQ(XMLParser::getNumberOfChilds(root), 1);
    EXPECT_EQ(root->ToElement()->FirstAttribute(), nullptr);
}

TEST(XMLParser, LoadAcceptsOnlyRegularWellFormedFiles)
{
    TempDir dir;
    WriteFile(dir / "declaration.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    WriteFile(dir / "comment.xml", "<!-- nothing -->");
    WriteFile(dir / "malformed.xml", "<vedazoriv><common></vedazoriv>");
    WriteFile(dir / "truncated.xml", "<vedazoriv><common loglevel=\"1");
    WriteFile(dir / "empty.xml", "");
    WriteFile(dir / "garbage.xml", std::string("\x00\x01\xff\xfe<", 5));
    // A folder, a FIFO and a symbolic link all named .xml check that load goes by the file's type,
    // not its name.
    std::filesystem::create_directory(dir / "folder.xml");
    // The FIFO must exist, or its row would only repeat the missing-file case.
    ASSERT_EQ(mkfifo((dir / "fifo.xml").c_str(), 0600), 0);
    // The link names comment.xml, so following it must give that file's result.
    std::filesystem::create_symlink(dir / "comment.xml", dir / "link.xml");

    struct Case {
        std::string path;
        bool loads;
        bool hasRoot;
    };
    // loads is load's return value, hasRoot whether a root element remains afterwards. A
    // declaration or comment alone loads but yields no root; malformed and truncated text fails
    // yet leaves the partly read root; /dev/null and the empty path fail with no root.
    const std::vector<Case> cases = {
        {(dir / "declaration.xml").string(), true, false},
        {(dir / "comment.xml").string(), true, false},
        {(dir / "link.xml").string(), true, false},
        {(dir / "malformed.xml").string(), false, true}, // partial document stays
        {(dir / "truncated.xml").string(), false, true},
        {(dir / "empty.xml").string(), false, false},
        {(dir / "garbage.xml").string(), false, false},
        {(dir / "missing.xml").string(), false, false},
        {(dir / "folder.xml").string(), false, false},
        {(dir / "fifo.xml").string(), false, false}, // must not block
        {"/dev/null", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        XMLParser parser;
        // A named root set beforehand shows whether load throws the previous document away in
        // every row.
        parser.setRootName("before");
        EXPECT_EQ(parser.load(c.path.c_str()), c.loads);
        // The old document is always gone.
        EXPECT_EQ(parser.getRoot() != nullptr, c.hasRoot);
        if (parser.getRoot() != nullptr) {
            // Any root that remains must come from the file, not from setRootName.
            EXPECT_STRNE(parser.getRootName(), "before");
        }
    }
    XMLParser parser;
    // A null path fails instead of being dereferenced.
    EXPECT_FALSE(parser.load(nullptr));
}

TEST(XMLParser, LoadRefusesElementsNestedPastTheBound)
{
    // Builds depth copies of open, then inner, then depth closing tags, so nested(2, "<a>") gives
    // "<a><a></a></a>".
    auto nested = [](int depth, const std::string& open, const std::string& inner = "") {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += open;
        text += inner;
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    // The message checked below names 64 levels, so this constant and that text must change
    // together.
    const int bound = XMLParser::kMaxElementNesting;
    // Two hundred children at depth 2 show that the bound limits depth, not the number of
    // elements.
    std::string hundredSiblings = "<a>";
    for (int i = 0; i < 100; ++i)
        hundredSiblings += "<a x=\"1\"/><a></a>";
    hundredSiblings += "</a>";
    struct Case {
        const char* name;
        std::string text;
        bool loads;
    };
    // Exactly bound levels load and one more is refused; the 60,000-level row must be refused as
    // well, and attributes or quoted markup must not change the count.
    const std::vector<Case> cases = {
        {"at the bound", nested(bound, "<a>"), true},
        {"one past the bound", nested(bound + 1, "<a>"), false},
        {"60,000 levels", nested(60000, "<a>"), false},
        {"with attributes", nested(bound + 1, "<a b='1' c = \"2\">"), false},
        // A '>' or an end tag inside a quoted value ends nothing.
        {"end tags in values", nested(bound + 1, "<a v=\"></a></a>\" w='>'>"), false},
        {"siblings and empty elements", hundredSiblings, true},
        // Elements in comments and CDATA are no elements.
        {"markup in comments", "<a><!--" + nested(200, "<a>") + "--><![CDATA[" + nested(200, "<a>") + "]]></a>", true},
        {"declaration and doctype", "<?xml version=\"1.0\"?><!DOCTYPE a>" + nested(bound, "<a>"), true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Each row overwrites the same file; a new parser and capture per row keep the rows apart.
        const fs::path path = dir / "nested.xml";
        WriteFile(path, c.text);
        DebugCapture debug;
        XMLParser parser;
        EXPECT_EQ(parser.load(path.c_str()), c.loads) << c.name;
        // reported must equal !loads: every refused row here fails because of depth, and no
        // accepted row mentions depth.
        const bool reported =
            debug.Dump().find("XMLParser::load() error: elements nested deeper than 64 levels") != std::string::npos;
        EXPECT_EQ(reported, !c.loads) << c.name << "\n" << debug.Dump();
    }
}

TEST(XMLParser, LoadsAsUtf8AndKeepsAByteOrderMark)
{
    TempDir dir;
    // Attribute a holds a character reference and b the raw bytes; both must read back as the same
    // bytes.
    const std::string body = "<r a=\"&#x00e9;\" b=\"\xc3\xa9\" />\n";
    WriteFile(dir / "plain.xml", body);
    // The same body behind a three-byte byte order mark.
    WriteFile(dir / "bom.xml", "\xEF\xBB\xBF" + body);
    for (const char* name : {"plain.xml", "bom.xml"}) {
        SCOPED_TRACE(name);
        XMLParser parser;
        const bool loaded = parser.load((dir / name).c_str());
        EXPECT_TRUE(loaded);
        // Reading from a document that failed to load would only add follow-on failures.
        if (!loaded)
            continue;
        // A character reference becomes UTF-8, never a Latin-1 byte.
        EXPECT_STREQ(XMLParser::getAttribute(parser.getRoot(), "a"), "\xc3\xa9");
        EXPECT_STREQ(XMLParser::getAttribute(parser.getRoot(), "b"), "\xc3\xa9");
        const std::string resaved = Saved(parser, dir);
        // The save keeps a byte order mark only where the loaded file had one, and writes a as raw
        // bytes rather than as the reference.
        EXPECT_EQ(resaved, (std::string(name) == "bom.xml" ? "\xEF\xBB\xBF" : "") +
                               std::string("<r a=\"\xc3\xa9\" b=\"\xc3\xa9\" />\n"));
    }
}

TEST(XMLParser, SaveReplacesAtomicallyWithOwnerOnlyMode)
{
    TempDir dir;
    const std::filesystem::path target = dir / "router.xml";
    WriteFile(target, "old");
    // Starting at 0644 makes the mode check below prove that save sets 0600 rather than keeping
    // the old mode.
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    // A relative link target resolves against the link's own folder, so link.xml names router.xml
    // beside it.
    std::filesystem::create_symlink("router.xml", dir / "link.xml");

    XMLParser parser;
    parser.setRootName("vedazoriv");
    parser.setAttribute("common", "loglevel", "30000");
    ASSERT_TRUE(parser.save(target.c_str())) << std::strerror(errno);
    const std::string expected = "<vedazoriv>\n    <common loglevel=\"30000\" />\n</vedazoriv>\n";
    EXPECT_EQ(ReadFile(target), expected);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // Only the permission bits are compared; the file-type bits are masked off.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // Through a symbolic link the file it names is replaced and the link stays.
    parser.setAttribute("common", "loglevel", "0");
    ASSERT_TRUE(parser.save((dir / "link.xml").c_str())) << std::strerror(errno);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.xml"));
    // Content written through the link lands in router.xml.
    EXPECT_EQ(ReadFile(target), "<vedazoriv>\n    <common loglevel=\"0\" />\n</vedazoriv>\n");

    // Reloaded, the saved file gives back what was set.
    XMLParser reread;
    ASSERT_TRUE(reread.load(target.c_str()));
    EXPECT_STREQ(reread.getAttribute("common", "loglevel"), "0");

    // No temporary file is left behind.
    std::vector<std::string> names;
    // Only the target and the link may remain; a temporary left by either save would add a name.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.xml", "router.xml"}));
}

TEST(XMLParser, SaveFailuresAreReportedAndTouchNothing)
{
    TempDir dir;
    WriteFile(dir / "file", "x");
    std::filesystem::create_directory(dir / "folder.xml");

    XMLParser parser;
    parser.setRootName("vedazoriv");
    struct Case {
        std::string path;
        int error;
    };
    // Each row names the errno save must leave: a folder, a missing parent, a parent that is a
    // file, a device, and an empty path.
    const std::vector<Case> cases = {
        {(dir / "folder.xml").string(), EISDIR},
        {(dir / "missing" / "router.xml").string(), ENOENT},
        {(dir / "file" / "router.xml").string(), ENOTDIR},
        {"/dev/full", EINVAL}, // a device is never replaced
        {"", EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // errno is cleared so a value left by an earlier row cannot pass the check.
        errno = 0;
        EXPECT_FALSE(parser.save(c.path.c_str()));
        EXPECT_EQ(errno, c.error) << c.path << ": " << std::strerror(errno);
    }
    EXPECT_FALSE(parser.save(nullptr));
    // The failed saves replaced nothing: the folder and the device keep their types.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.xml"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    // Two entries: "file" and "folder.xml", so no failed save left a temporary behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
}

TEST(XMLParser, FailedWriteKeepsTheOldFile)
{
    // A file-size limit makes the writes fail even for root; run it in a child process.
    TempDir dir;
    const std::filesystem::path target = dir / "router.xml";
    WriteFile(target, "<vedazoriv old=\"1\" />\n");

    // Only the child gets the limit, so the parent and later tests keep normal file sizes.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignoring SIGXFSZ makes an over-limit write fail with EFBIG instead of killing the child.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
            64, 64
        };
        // A 64-byte limit is far below the 10,000-character attribute, so the write must fail.
        setrlimit(RLIMIT_FSIZE, &limit);
        XMLParser parser;
        parser.setRootName("vedazoriv");
        parser.setAttribute("common", "text", std::string(10000, 'x').c_str());
        const bool saved = parser.save(target.c_str());
        // The exit code carries the result: 0 when save failed with EFBIG, 1 when it claimed
        // success, 2 for any other errno; _exit skips the test framework's exit handling in the
        // child.
        _exit(saved ? 1 : (errno == EFBIG ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported success, 2: wrong errno";
    // The old content is intact and router.xml is the only entry, so no temporary survived the
    // failure.
    EXPECT_EQ(ReadFile(target), "<vedazoriv old=\"1\" />\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(XMLParser, ToBoolTable)
{
    struct Case {
        const char* text;
        bool def;
        bool expected;
    };
    // Recognised words match regardless of case; anything else, including "yess", a leading space,
    // an empty or null text and non-ASCII bytes, gives def, as "2" shows with both defaults.
    const std::vector<Case> cases = {
        {"yes", false, true}, {"On", false, true},   {"1", false, true},      {"y", false, true},
        {"T", false, true},   {"TrUe", false, true}, {"no", true, false},     {"OFF", true, false},
        {"0", true, false},   {"n", true, false},    {"f", true, false},      {"False", true, false},
        {"2", true, true},    {"2", false, false},   {"yess", false, false},  {" yes", false, false},
        {"", true, true},     {nullptr, true, true}, {nullptr, false, false}, {"\xc3\xa9", true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XMLParser::toBool(c.text, c.def), c.expected) << (c.text ? c.text : "(null)") << " " << c.def;
}

TEST(XMLParser, ToBoolSetsTheLocaleOnlyOnce)
{
    // The first call makes sure any one-time setup in toBool has run before the locale is
    // switched.
    XMLParser::toBool("1", false);
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // The test needs the C.UTF-8 locale on the system.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    XMLParser::toBool("1", false);
    // The second call must leave the locale the test set.
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C.UTF-8");
    // Restores the saved locale so later tests see the same environment.
    std::setlocale(LC_ALL, before.c_str());
}

TEST(XMLParser, ToIntTable)
{
    struct Case {
        const char* text;
        int def, min, max;
        int expected;
    };
    // def comes back for a null or empty text, for a number outside min..max, and for a value that
    // overflows past the range.
    const std::vector<Case> cases = {
        {"abc", 7, 0, 10, 0}, // no number reads as 0, which is in range
        {"abc", 7, 1, 10, 7},
        {"", 7, 0, 10, 7},
        {nullptr, 7, 0, 10, 7},
        {"11", 7, 0, 10, 7},
        {"10", 7, 0, 10, 10},
        {"0", 7, 0, 10, 0},
        {"-1", 7, 0, 10, 7},
        {"  42xyz", 7, 0, 100, 42},
        {"+5", 7, 0, 10, 5},
        {"-3", 7, -5, 10, -3},
        {"0x10", 7, 0, 100, 0},                           // decimal only
        {"99999999999999999999", 7, 0, INT_MAX, INT_MAX}, // saturates
        {"-99999999999999999999", 7, INT_MIN, 0, INT_MIN},
        {"4294967296", 7, 0, 10, 7}, // no wrap-around into the range
        {"2147483647", 7, 0, INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(XMLParser::toInt(c.text, c.def, c.min, c.max), c.expected) << (c.text ? c.text : "(null)");
        // toLong must agree with toInt on every row, saturation at INT_MAX and INT_MIN included.
        EXPECT_EQ(XMLParser::toLong(c.text, c.def, c.min, c.max), c.expected) << (c.text ? c.text : "(null)");
    }
}

TEST(XMLParser, ValuesToText)
{
    char buffer[16];
    EXPECT_STREQ(XMLParser::boolToText(true, buffer, sizeof buffer), "true");
    EXPECT_STREQ(XMLParser::boolToText(false, buffer, sizeof buffer), "false");
    // INT_MIN is written as an expression because the literal 2147483648 does not fit in an int.
    EXPECT_STREQ(XMLParser::intToText(-2147483647 - 1, buffer, sizeof buffer), "-2147483648");
    EXPECT_STREQ(XMLParser::intToText(16384, buffer, sizeof buffer), "16384");
    // A null buffer or a size of zero gives null instead of writing anything.
    EXPECT_EQ(XMLParser::boolToText(true, nullptr, 5), nullptr);
    EXPECT_EQ(XMLParser::intToText(1, buffer, 0), nullptr);
    // small starts without a terminator, so the result proves the call writes one within the four
    // bytes.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_STREQ(XMLParser::intToText(123456, small, sizeof small), "123"); // cut, terminated
    EXPECT_STREQ(XMLParser::boolToText(false, small, sizeof small), "fal");
    EXPECT_EQ(XMLParser::boolToString(true), "true");
    EXPECT_EQ(XMLParser::boolToString(false), "false");
}
