// Reading router.xml: every section, the corrections, broken files.

#include "ConfigTestSupport.h"
#include "Dicom/core/DcmUtils.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include <dcmtk/dcmdata/dcdeftag.h>

using namespace TestSupport;
using namespace ConfigTest;

namespace {

// Reads `content` (written to a fresh file) into `config`.
bool ReadText(const std::string& content, DcmConfiguration& config, TempDir& dir)
{
    // The file is always named router.xml inside dir, so a second call in the same TempDir
    // overwrites the first file. The result is just what ReadXMLConfiguration returns for that
    // path.
    const auto path = dir / "router.xml";
    WriteFile(path, content);
    return config.ReadXMLConfiguration(path.string());
}

// These are shared surroundings that a test appends after its own section. They supply two
// modalities, an access entry letting everyone call PACS, attribute rules switched off and an
// empty dicom element. With them in place, the no-modalities, no-dicom-section and
// missing-attributes warnings stay away, so a test sees only the messages its own section causes.
const char* kEntities = R"(
  <entities>
    <entitylist>
      <entity alias="ct" aetitle="CT1" hostname="h" port="104" />
      <entity alias="pacs" aetitle="PACS" hostname="h" port="104" />
    </entitylist>
    <accesslist><access aetitle="PACS" allowall="true" /></accesslist>
  </entities>
  <attributes enable="false" />
  <dicom />)";

} // namespace

// Pins the constructor defaults. Later tests name these values as the "value used" when an
// attribute is rejected, for example insecureport 14000, maxpdu 16384 and waittime 180.
TEST(ConfigModel, Defaults)
{
    // This configuration never reads a file, so every value checked below comes from construction
    // alone.
    const DcmConfiguration c;
    EXPECT_EQ(c.logmode, 0);
    EXPECT_EQ(c.logmaxsize, 10485760);
    EXPECT_EQ(c.logmaxcount, 1);
    EXPECT_EQ(c.loglevel, 30000);
    EXPECT_EQ(c.aetitle, "VEDAZORIV");
    EXPECT_TRUE(c.enableinsecure);
    EXPECT_EQ(c.insecureport, 14000);
    EXPECT_FALSE(c.enablesecure);
    EXPECT_EQ(c.secureport, 2762);
    EXPECT_EQ(c.maxassociations, 25);
    EXPECT_EQ(c.maxassociationsae, 15);
    EXPECT_EQ(c.maxpdu, 16384);
    EXPECT_TRUE(c.enablesearchforall);
    EXPECT_FALSE(c.enablepseudo);
    EXPECT_FALSE(c.rejectwithoutimplementationuid);
    EXPECT_FALSE(c.acceptunknownsop);
    EXPECT_EQ(c.dimsetimeout, 0);
    EXPECT_EQ(c.acsetimeout, 60);
    EXPECT_EQ(c.cyphersuites, "AES128-SHA:DES-CBC3-SHA");
    EXPECT_EQ(c.certverification, 0);
    EXPECT_TRUE(c.privatepassword.empty());
    EXPECT_TRUE(c.trustedcertfiles.empty());
    EXPECT_EQ(c.codecparams.jpeg.sv, 6);
    EXPECT_EQ(c.codecparams.jpeg.quality, 90);
    EXPECT_TRUE(c.codecparams.jpeg.huffmanoptimize);
    EXPECT_TRUE(c.codecparams.jpeg.usePixelValues);
    EXPECT_TRUE(c.codecparams.rle.createOffsetTable);
    EXPECT_EQ(c.codecparams.jpeg2000.ratio, 1);
    EXPECT_EQ(c.codecparams.jpegls.deviation, 2);
    EXPECT_EQ(c.codecparams.jpegls.t3, 21);
    EXPECT_EQ(c.codecparams.jpegls.reset, 64);
    EXPECT_EQ(c.codecparams.jpegls.interleavemode, 2);
    EXPECT_TRUE(c.entities.entitylist.empty());
    EXPECT_TRUE(c.entities.accesslist.empty());
    EXPECT_FALSE(c.enableforward);
    EXPECT_TRUE(c.asynchron);
    EXPECT_EQ(c.maxprocesses, 10);
    EXPECT_EQ(c.retries, 3);
    EXPECT_EQ(c.waittime, 180);
    EXPECT_TRUE(c.forwardrules.empty());
    // With no rules read, the rule list's counter starts at -1.
    EXPECT_EQ(c.forwardrules.counter, -1);
    EXPECT_FALSE(c.enableattributes);
    EXPECT_TRUE(c.attributes.empty());
    EXPECT_FALSE(c.enableaemapping);
    EXPECT_TRUE(c.aemapping.Empty());
    EXPECT_EQ(c.passwordsEnciphered, 1);
    // The spool default is the data folder's temp folder, not created by the configuration.
    const auto temp = TestProgramData() / "Quendra" / "temp";
    EXPECT_EQ(c.storefolder, temp.string());
    EXPECT_FALSE(fs::exists(temp));
}

// Reads a checked-in data file that sets every section. It expects no warning or error, then
// checks values from each section, including the entity, access, forward-rule, attribute-rule and
// AE-mapping lists.
TEST(ConfigRead, EverySectionOfAVersion3File)
{
    LogCapture log;
    DcmConfiguration c;
    // log.Dump() is streamed only when the assertion fails, so a refused read shows every captured
    // message that explains it.
    ASSERT_TRUE(c.ReadXMLConfiguration(DataFile("v3-full.xml").string())) << log.Dump();
    EXPECT_TRUE(WarningsAndErrors(log).empty()) << log.Dump();
    // The trace-level load message quotes the path exactly as it was passed in.
    EXPECT_TRUE(log.Has(kTrace, "Config: load from '" + DataFile("v3-full.xml").string() + "'"));

    EXPECT_EQ(c.logmode, 1);
    EXPECT_EQ(c.logmaxsize, 204800);
    EXPECT_EQ(c.logmaxcount, 7);
    EXPECT_EQ(c.loglevel, 10000);
    EXPECT_EQ(c.aetitle, "ROUTER_A");
    EXPECT_TRUE(c.enablesecure);
    EXPECT_EQ(c.insecureport, 11112);
    EXPECT_EQ(c.secureport, 11113);
    EXPECT_EQ(c.maxassociations, 50);
    EXPECT_EQ(c.maxpdu, 131072);
    EXPECT_FALSE(c.enablesearchforall);
    EXPECT_TRUE(c.rejectwithoutimplementationuid);
    EXPECT_TRUE(c.acceptunknownsop);
    EXPECT_EQ(c.dimsetimeout, 30);
    EXPECT_EQ(c.acsetimeout, 20);
    EXPECT_EQ(c.cyphersuites, "AES256-SHA");
    EXPECT_EQ(c.certverification, 2);
    EXPECT_EQ(c.dhparamfile, "/etc/dh.pem");
    // The trusted certificate files keep their file order, and the second path keeps its blanks
    // and ampersand as plain characters.
    EXPECT_EQ(c.trustedcertfiles, (std::vector<std::string>{"/etc/quendra/ca1.pem", "/etc/quendra/ca & 2.pem"}));
    EXPECT_EQ(c.codecparams.jpeg.deccolorconversion, 3);
    EXPECT_EQ(c.codecparams.jpeg.compressedbits, 12);
    EXPECT_EQ(c.codecparams.jpeg.quality, 75);
    EXPECT_FALSE(c.codecparams.jpeg.truelossless);
    EXPECT_EQ(c.codecparams.jpeg2000.ratio, 20);
    EXPECT_EQ(c.codecparams.jpegls.limit, 10);
    EXPECT_EQ(c.codecparams.jpegls.interleavemode, 1);

    ASSERT_EQ(c.entities.entitylist.size(), 3u);
    const DcmEntity& ct = c.entities.entitylist.front();
    EXPECT_EQ(ct.alias, "CT scanner");
    EXPECT_EQ(ct.port, 4006);
    EXPECT_FALSE(ct.enableconversion);
    EXPECT_EQ(ct.preferredsyntax, 24);
    EXPECT_TRUE(ct.secure);
    EXPECT_FALSE(ct.authenticate);
    EXPECT_EQ(ct.certverification, 1);
    EXPECT_EQ(c.entities.entitylist.back().port, 11114);
    ASSERT_EQ(c.entities.accesslist.size(), 2u);
    const DcmAccess& pacs = c.entities.accesslist.front();
    EXPECT_FALSE(pacs.allowall);
    ASSERT_EQ(pacs.entities.size(), 2u);
    // IsAccessAllowed takes the called AE title first and the caller second. PACS has allowall off
    // and two listed entities: VIEW is admitted, PACS itself is not.
    EXPECT_TRUE(c.entities.IsAccessAllowed("PACS", "VIEW"));
    EXPECT_FALSE(c.entities.IsAccessAllowed("PACS", "PACS"));
    EXPECT_TRUE(c.entities.IsAccessAllowed("VIEW", "PACS"));

    EXPECT_TRUE(c.enableforward);
    EXPECT_FALSE(c.asynchron);
    EXPECT_EQ(c.storefolder, "/srv/spool");
    EXPECT_EQ(c.retries, 5);
    EXPECT_EQ(c.waittime, 30);
    EXPECT_EQ(c.maxprocesses, 0);
    // Three forward rules are read. The last one has index 2, its 0-based position in the list,
    // and gets the detailed checks.
    ASSERT_EQ(c.forwardrules.size(), 3u);
    const Dicom::Rule& night = c.forwardrules.back();
    EXPECT_EQ(night.index, 2);
    EXPECT_EQ(night.priority, 1);
    // List type 1 and six conditions whose types run 0 to 5 in file order, so every condition type
    // is read at least once here.
    EXPECT_EQ(night.conditions->GetListType(), 1);
    ASSERT_EQ(night.conditions->size(), 6u);
    std::vector<int> types;
    for (const auto& cond : *night.conditions)
        types.push_back(cond.type);
    EXPECT_EQ(types, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // std::next walks the list to the fifth condition (index 4), which is the tag condition keyed
    // on Patient ID.
    const auto& tagCondition = *std::next(night.conditions->begin(), 4);
    EXPECT_EQ(tagCondition.tagkey, DCM_PatientID);
    EXPECT_EQ(tagCondition.index, 4);
    EXPECT_FALSE(std::next(night.conditions->begin(), 1)->istrue);
    EXPECT_EQ(std::next(night.conditions->begin(), 3)->daystart, 5);
    EXPECT_EQ(c.forwardrules.front().priority, 2);

    EXPECT_TRUE(c.enableattributes);
    ASSERT_EQ(c.attributes.size(), 2u);
    // attributes holds pointers to rules, hence the double dereference. The first rule,
    // "institution", has two actions and two conditions; the second rule has no actions.
    const auto& rule = *c.attributes.begin();
    EXPECT_EQ(rule->GetName(), "institution");
    EXPECT_EQ(rule->GetActions().size(), 2u);
    EXPECT_EQ(rule->GetConditions().size(), 2u);
    EXPECT_EQ(rule->GetConditions().getListType(), 1);
    EXPECT_TRUE((*std::next(c.attributes.begin()))->GetActions().empty());

    EXPECT_TRUE(c.enableaemapping);
    EXPECT_EQ(c.aemapping.GetEntry("CT1"), "CT_MAPPED");
    EXPECT_EQ(c.aemapping.Entries().begin()->first, "A_FIRST");
    EXPECT_EQ(c.passwordsEnciphered, 1);
}

// Every broken file makes ReadXMLConfiguration return false and log one error ending in the
// reason. When the parser itself failed, a second error follows carrying the parser's own text.
TEST(ConfigRead, BrokenFilesFailWithTheirMessage)
{
    TempDir dir;
    const std::string path = (dir / "router.xml").string();
    // 60,000 nested elements would overflow the XML parser's stack.
    std::string deep = "<vedazoriv version=\"3\">";
    // Each pass adds one more unclosed common element, so the document is 60,000 levels deep and
    // never ends.
    for (int i = 0; i < 60000; ++i)
        deep += "<common>";
    deep += "</vedazoriv>";
    // message is the exact first error. Its parenthesised reason is one of: file not found,
    // parsing error, not a router configuration file, or cannot detect version.
    struct Case {
        const char* name;
        const char* content; // null: no file at all
        std::string message;
        const char* detail; // the parser's reason, logged after a parsing error
    } cases[] = {
        {"missing", nullptr, "Config: faild to load XML configuration file '" + path + "' (file not found)", nullptr},
        {"not XML", "this is not <xml", "Config: failed to load XML configuration file '" + path + "' (parsing error)",
         "Error document empty."},
        {"empty", "", "Config: failed to load XML configuration file '" + path + "' (parsing error)",
         "Error document empty."},
        {"unclosed", "<vedazoriv version=\"3\"><common>",
         "Config: failed to load XML configuration file '" + path + "' (parsing error)",
         "Error reading Element value."},
        {"nested 60,000 deep", deep.c_str(),
         "Config: failed to load XML configuration file '" + path + "' (parsing error)",
         "elements nested deeper than 64 levels"},
        {"other root", "<router version=\"3\"/>",
         "Config: failed to load XML configuration file '" + path + "' (not a router configuration file)", nullptr},
        {"root in other case", "<Vedazoriv version=\"3\"/>",
         "Config: failed to load XML configuration file '" + path + "' (not a router configuration file)", nullptr},
        {"declaration only", "<?xml version=\"1.0\"?>\n",
         "Config: failed to load XML configuration file '" + path + "' (not a router configuration file)", nullptr},
        {"comment only", "<!-- vedazoriv -->\n",
         "Config: failed to load XML configuration file '" + path + "' (not a router configuration file)", nullptr},
        {"version 3.0", "<vedazoriv version=\"3.0\"/>",
         "Config: failed to load XML configuration file '" + path + "' (cannot detect version)", nullptr},
        {"version 2", "<vedazoriv version=\"2\"/>",
         "Config: failed to load XML configuration file '" + path + "' (cannot detect version)", nullptr},
        {"version empty", "<vedazoriv version=\"\"/>",
         "Config: failed to load XML configuration file '" + path + "' (cannot detect version)", nullptr},
    };
    // The cases show three rules. The root name must be exactly "vedazoriv" in lower case. A file
    // holding only a declaration or a comment has no root and counts as not a router file. A
    // version of "3.0", "2" or empty text is refused, so only "3" written just so passes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing first keeps one case's file out of the next. For "missing" nothing is written
        // afterwards, so the path does not exist at all.
        fs::remove(path);
        if (c.content != nullptr)
            WriteFile(path, c.content);
        LogCapture log;
        DcmConfiguration config;
        // A fresh LogCapture and configuration per case, so the message counts below cover this
        // read alone.
        EXPECT_FALSE(config.ReadXMLConfiguration(path));
        const auto errors = WarningsAndErrors(log);
        // Two errors exactly when the case has a parser detail, one otherwise. For the 60,000-deep
        // case the detail shows the reader stops past 64 levels rather than descending all the
        // way.
        EXPECT_EQ(errors.size(), c.detail != nullptr ? 2u : 1u) << log.Dump();
        // This guard keeps errors[0] from being read on an empty vector when the count check above
        // has already failed.
        if (!errors.empty()) {
            EXPECT_EQ(errors[0].level, kError);
            EXPECT_EQ(errors[0].message, c.message);
        }
        // The second error joins the quoted path and the parser's text with ": ".
        if (c.detail != nullptr && errors.size() == 2) {
            EXPECT_EQ(errors[1].level, kError);
            EXPECT_EQ(errors[1].message, "Config: '" + path + "': " + c.detail);
        }
        // No failed read in this table leaves a .v2.bak copy beside the file.
        EXPECT_FALSE(fs::exists(path + ".v2.bak"));
    }

    // A folder in place of the file.
    fs::remove(path);
    // A directory at the path is refused and logged as a parsing error. The next test checks the
    // reason text the two-argument form reports for the same situation.
    fs::create_directory(path);
    LogCapture log;
    DcmConfiguration config;
    EXPECT_FALSE(config.ReadXMLConfiguration(path));
    EXPECT_TRUE(log.Has(kError, "Config: failed to load XML configuration file '" + path + "' (parsing error)"))
        << log.Dump();
}

// Files that cannot be read give the reason for the user, and the reader never expands an
// entity, follows an external one, blocks on a pipe or recurses without bound.
TEST(ConfigRead, UnreadableFilesSayWhyAndNeverHang)
{
    // Each case writes to one path in a single TempDir, so every WriteFile replaces the previous
    // case's file.
    TempDir dir;
    const std::string path = (dir / "router.xml").string();
    // Builds a billion-laughs document. lol1 holds ten references to lol, and each lolN from 2 to
    // 9 holds ten references to lolN-1. Expanded, lol9 would be 10^9 copies of "lol", and the
    // dicom aetitle refers to lol9.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE vedazoriv [\n <!ENTITY lol \"lol\">\n";
    for (int i = 1; i < 10; ++i) {
        laughs += " <!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        laughs += "\">\n";
    }
    // The inner loop's suffix is empty for i == 1, so lol1 refers to the plain lol entity. From i
    // == 2 on, it refers to the previous level.
    laughs += "]>\n<vedazoriv version=\"3\"><dicom aetitle=\"&lol9;\"/></vedazoriv>\n";
    // This document declares an external entity that refers to a file outside the configuration,
    // and uses it as the aetitle.
    const std::string external =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE vedazoriv [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
        "<vedazoriv version=\"3\"><dicom aetitle=\"&x;\"/></vedazoriv>\n";
    // Builds UTF-16 little-endian text: the FF FE byte-order mark, then each ASCII character
    // followed by a zero byte.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("<vedazoriv version=\"3\"/>")) {
        utf16 += c;
        utf16 += '\0';
    }
    // 60,000 unclosed dicom elements, far past the 64-level limit seen in the broken-files test.
    std::string deep = "<vedazoriv version=\"3\">";
    for (int i = 0; i < 60000; ++i)
        deep += "<dicom>";
    // problem is the expected start of the reason. It is null where the case may either be read or
    // refused, which holds for billion laughs, the external entity and UTF-16.
    struct Case {
        const char* name;
        std::string content;
        const char* problem; // the start of the reason
    } cases[] = {
        {"billion laughs", laughs, nullptr},
        {"external entity", external, nullptr},
        {"duplicate attribute", "<vedazoriv version=\"3\"><dicom aetitle=\"A\" aetitle=\"B\"/></vedazoriv>",
         "Error parsing Element."},
        {"UTF-16", utf16, nullptr},
        {"empty", "", "Error document empty."},
        {"60,000 deep", deep, "elements nested deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.content);
        LogCapture log;
        DcmConfiguration config;
        std::string problem;
        // The optional second argument receives the user-facing reason for a refusal.
        const bool read = config.ReadXMLConfiguration(path, &problem);
        // A case may be read successfully only if nothing was expanded. "root:x:" would come from
        // the referenced file's text, and "lollol" from two adjacent expansions of lol.
        if (read) {
            // What was read holds no expanded or external text.
            EXPECT_EQ(Describe(config).find("root:x:"), std::string::npos);
            EXPECT_EQ(Describe(config).find("lollol"), std::string::npos);
            continue;
        }
        // A refusal always carries a non-empty reason.
        EXPECT_FALSE(problem.empty());
        if (c.problem != nullptr) {
            // rfind with position 0 can match only at the start, so this checks that the reason
            // begins with the expected text. For example, "Error parsing Element." for the
            // repeated aetitle attribute.
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
        }
        // A refusal's reason never echoes expanded entity text either.
        EXPECT_EQ(problem.find("lollol"), std::string::npos);
    }

    // make prepares the path before the read. problem is the whole reason, compared exactly rather
    // than as a prefix.
    struct Special {
        const char* name;
        std::function<void()> make;
        const char* problem;
    } specials[] = {
        {"a folder", [&] { fs::create_directory(path); }, "a folder, not a file"},
        // Opening a pipe that nobody writes to would block a reader that waits for it.
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "a named pipe (FIFO), not a regular file"},
        {"missing", [] {}, "file not found"},
    };
    for (const Special& c : specials) {
        SCOPED_TRACE(c.name);
        // remove_all, not remove, because the previous case may have left a directory at the path.
        fs::remove_all(path);
        // An ASSERT failure inside the FIFO lambda returns only from the lambda, so the read still
        // runs. The "missing" case makes nothing.
        c.make();
        LogCapture log;
        DcmConfiguration config;
        std::string problem;
        // Each reason names the kind of path rather than a parser message. The FIFO case can only
        // finish if the reader does not wait for a writer on the pipe.
        EXPECT_FALSE(config.ReadXMLConfiguration(path, &problem));
        EXPECT_EQ(problem, c.problem);
    }
    // Clears the FIFO or directory from the path when the test ends.
    fs::remove_all(path);
}

// Two access entries for one called AE title: neither may widen the other.
TEST(ConfigRead, AnAccessEntryGivenTwiceAdmitsOnlyWhomBothAllow)
{
    // callers is the expected subset of CT, MR and US, in that order, that may call PACS once both
    // access entries are combined.
    struct Case {
        const char* what;
        const char* first;
        const char* second;
        std::vector<std::string> callers; // of CT, MR, US, who may call PACS
    } cases[] = {
        {"all, then one",
         R"(<access aetitle="PACS" allowall="true"/>)",
         R"(<access aetitle="PACS" allowall="false"><accessentries alias="ct"/></access>)",
         {"CT"}},
        {"one, then all",
         R"(<access aetitle="PACS" allowall="false"><accessentries alias="ct"/></access>)",
         R"(<access aetitle="PACS" allowall="true"/>)",
         {"CT"}},
        {"two lists",
         R"(<access aetitle="PACS" allowall="false"><accessentries alias="ct"/><accessentries alias="mr"/></access>)",
         R"(<access aetitle="PACS" allowall="false"><accessentries alias="mr"/><accessentries alias="us"/></access>)",
         {"MR"}},
        {"all, all", R"(<access aetitle="PACS"/>)", R"(<access aetitle="PACS" allowall="true"/>)", {"CT", "MR", "US"}},
    };
    // In "all, all" the first entry has no allowall attribute yet still lets everyone in, just as
    // the U50 entry does in EntitiesAndAccessList.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string body = std::string(R"(
  <entities>
    <entitylist>
      <entity alias="ct" aetitle="CT" /><entity alias="mr" aetitle="MR" /><entity alias="us" aetitle="US" />
      <entity alias="pacs" aetitle="PACS" />
    </entitylist>
    <accesslist>)") + c.first + c.second +
                                 R"(</accesslist>
  </entities>
  <dicom /><attributes />)";
        TempDir dir;
        LogCapture log;
        DcmConfiguration config;
        // A repeated access entry does not fail the read; it only produces the warning below.
        ASSERT_TRUE(ReadText(Version3(body), config, dir));
        EXPECT_TRUE(log.Has(kWarn, "Config: access list for 'PACS' is given twice (only modalities that both entries "
                                   "allow may connect)"))
            << log.Dump();
        // The two entries merge into one whose callers are the intersection. "two lists" gives
        // {CT, MR} ∩ {MR, US} = {MR}. An allowall side leaves the other side's list unchanged, and
        // only "all, all" admits all three.
        EXPECT_EQ(config.entities.accesslist.size(), 1u);
        std::vector<std::string> callers;
        for (const char* caller : {"CT", "MR", "US"})
            if (config.entities.IsAccessAllowed("PACS", caller))
                callers.emplace_back(caller);
        EXPECT_EQ(callers, c.callers);
    }
}

// An AE title that is not UTF-8 is kept (it matches only those bytes) and said once.
TEST(ConfigRead, AnAETitleThatIsNotUtf8IsKeptAndSaidSo)
{
    // The literals are split after each \xE9 because a hex escape swallows every following hex
    // digit. Unsplit, "AR\xE9CH" would read \xE9C as one escape and "RT\xE9AB" would read \xE9AB,
    // since A, B and C are all hex digits.
    const std::string body = "<entities><entitylist>"
                             "<entity alias=\"Archive\" aetitle=\"AR\xE9"
                             "CH\" />"
                             "<entity alias=\"ct\" aetitle=\"CT\" />"
                             "</entitylist><accesslist><access aetitle=\"AR\xE9"
                             "CH\" /></accesslist></entities>"
                             "<dicom aetitle=\"RT\xE9"
                             "AB\" /><attributes />";
    TempDir dir;
    LogCapture log;
    DcmConfiguration config;
    // A title that is not valid UTF-8 does not fail the read.
    ASSERT_TRUE(ReadText(Version3(body), config, dir));
    // The lone byte is stored as written, not replaced or re-encoded.
    EXPECT_EQ(config.aetitle, "RT\xE9"
                              "AB");
    EXPECT_TRUE(config.entities.HasEntity("AR\xE9"
                                          "CH"));
    EXPECT_TRUE(config.entities.IsAccessAllowed("AR\xE9"
                                                "CH",
                                                "CT"));
    // C3 A9 is the UTF-8 form of the same letter, but it is a different byte string, so lookups by
    // title do not treat the two as equal.
    EXPECT_FALSE(config.entities.IsAccessAllowed("AR\xC3\xA9"
                                                 "CH",
                                                 "CT"))
        << "only the very bytes match";
    // Two warnings, one per title: the dicom title first, then the modality's. The access entry
    // reuses the modality's bytes and adds none. In the message the byte appears as the four
    // characters \xE9.
    const auto warnings = WarningsAndErrors(log);
    ASSERT_EQ(warnings.size(), 2u) << log.Dump();
    EXPECT_EQ(warnings[0].message, "Config: AE title 'RT\\xE9AB' is not valid UTF-8 (kept as written; use letters, "
                                   "digits and the characters of DICOM's default repertoire)");
    EXPECT_EQ(warnings[1].message, "Config: AE title 'AR\\xE9CH' of modality 'Archive' is not valid UTF-8 (kept as "
                                   "written; use letters, digits and the characters of DICOM's default repertoire)");
}

// A number is a number: text that is not wholly one, or out of range, keeps the default and says
// so with the attribute, the text and the value used; a blank around the digits is no matter.
TEST(ConfigRead, NumericAttributesAreWholeNumbersOrSaySo)
{
    // used is the insecureport the read ends with. warning is the single message expected: the
    // attribute path, the text as written and the value used.
    struct Case {
        std::string text;
        int used;
        std::string warning; // empty: none
    } const cases[] = {
        {"104", 104, ""},
        {" 104", 104, ""},
        {"104 ", 104, ""},
        {"+104", 104, ""},
        {"14x04", 14000, "Config: dicom/insecureport \"14x04\" is not a whole number (value used: 14000)"},
        {"abc", 14000, "Config: dicom/insecureport \"abc\" is not a whole number (value used: 14000)"},
        {"", 14000, "Config: dicom/insecureport \"\" is not a whole number (value used: 14000)"},
        {"0x68", 14000, "Config: dicom/insecureport \"0x68\" is not a whole number (value used: 14000)"},
        {"1 04", 14000, "Config: dicom/insecureport \"1 04\" is not a whole number (value used: 14000)"},
        {"-1", 14000, "Config: dicom/insecureport \"-1\" is outside 0..65535 (value used: 14000)"},
        {"99999", 14000, "Config: dicom/insecureport \"99999\" is outside 0..65535 (value used: 14000)"},
        {"99999999999", 14000, "Config: dicom/insecureport \"99999999999\" is outside 0..65535 (value used: 14000)"},
        {"0", 0, ""},
    };
    // Blanks around the digits and a leading plus are accepted. Embedded letters, a hex prefix, an
    // inner blank or empty text are "not a whole number". -1, 99999 and even 99999999999, which is
    // past the int range, are "outside 0..65535" rather than parse failures. 0, the lower bound,
    // is accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        TempDir dir;
        LogCapture log;
        DcmConfiguration config;
        // kEntities adds a second, empty dicom element after this one. The expected ports show the
        // value comes from this first element.
        const bool read = ReadText(Version3("<dicom insecureport=\"" + c.text + "\" />" + kEntities), config, dir);
        EXPECT_TRUE(read);
        if (!read)
            continue;
        // A rejected value leaves the default 14000, not a partly parsed number such as 14 from
        // "14x04".
        EXPECT_EQ(config.insecureport, c.used);
        std::vector<std::string> warnings;
        for (const auto& r : WarningsAndErrors(log))
            warnings.push_back(r.message);
        // Only the case's own warning may appear; the surroundings add none.
        EXPECT_EQ(warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    }
    // A missing dicom section is said too: the router then listens on the default port.
    TempDir dir;
    LogCapture log;
    DcmConfiguration config;
    // Without any dicom element the read still succeeds, and it warns with the default title and
    // port the router will use.
    ASSERT_TRUE(ReadText(Version3("<entities/><attributes/>"), config, dir));
    EXPECT_TRUE(
        log.Has(kWarn, "Config: there is no 'dicom' section (defaults used: AE title 'VEDAZORIV', port 14000)"));
}

TEST(ConfigRead, CorrectionsOfTheDicomAndCodecSections)
{
    // messages lists every record at kInfo or above, in order, so info notes count as well as
    // warnings. check then tests the corrected fields.
    struct Case {
        std::string name;
        std::string body;
        std::vector<std::pair<int, std::string>> messages;
        std::function<void(const DcmConfiguration&)> check;
    } cases[] = {
        {"AE title of 20 characters",
         R"(<dicom aetitle="ABCDEFGHIJKLMNOPQRST" />)",
         {{kWarn,
           "Config: AE title 'ABCDEFGHIJKLMNOPQRST' exceeds 16 character (AE title truncated to 'ABCDEFGHIJKLMNOP')"}},
         [](const DcmConfiguration& c) { EXPECT_EQ(c.aetitle, "ABCDEFGHIJKLMNOP"); }},
        {"AE title of 16 characters",
         R"(<dicom aetitle="ABCDEFGHIJKLMNOP" />)",
         {},
         [](const DcmConfiguration& c) { EXPECT_EQ(c.aetitle, "ABCDEFGHIJKLMNOP"); }},
        {"empty AE title",
         R"(<dicom aetitle="" />)",
         {{kError, "Config: AE title is empty (use default 'VEDAZORIV')"}},
         [](const DcmConfiguration& c) { EXPECT_EQ(c.aetitle, "VEDAZORIV"); }},
        {"absent AE title keeps the default",
         R"(<dicom maxpdu="8192" />)",
         {},
         [](const DcmConfiguration& c) {
             // An absent aetitle is not an empty one: no message is logged and the default stays.
             EXPECT_EQ(c.aetitle, "VEDAZORIV");
             EXPECT_EQ(c.maxpdu, 8192);
         }},
        {"equal ports",
         R"(<dicom enableinsecure="true" insecureport="104" enablesecure="true" secureport="104" />)",
         {{kWarn,
           "Config: the ports for secure (104) and insecure (104) connections have to be different (increase secure port to 105)"}},
         [](const DcmConfiguration& c) { EXPECT_EQ(c.secureport, 105); }},
        {"equal ports at the top of the range",
         R"(<dicom enableinsecure="true" insecureport="65535" enablesecure="true" secureport="65535" />)",
         {{kWarn,
           "Config: the ports for secure (65535) and insecure (65535) connections have to be different (increase secure port to 65534)"}},
         [](const DcmConfiguration& c) {
             // At 65535 the secure port has no room above, so it becomes 65534 and the insecure
             // port keeps 65535.
             EXPECT_EQ(c.secureport, 65534);
             EXPECT_EQ(c.insecureport, 65535);
         }},
        {"equal ports, only one enabled",
         R"(<dicom enableinsecure="true" insecureport="104" enablesecure="false" secureport="104" />)",
         {},
         [](const DcmConfiguration& c) { EXPECT_EQ(c.secureport, 104); }},
        {"values outside their ranges keep the defaults",
         R"(<common logmode="2" logmaxsize="1000" loglevel="-1" />
            <dicom insecureport="70000" maxassociations="0" maxassociationsae="101" maxpdu="131073"
                   dimsetimeout="10001" acsetimeout="abc" enablesearchforall="maybe" enablepseudo="" />
            <ssl certverification="3" />
            <jpeg sv="0" pt="16" quality="101" smoothing="x" />
            <jpeg2000 ratio="1001" />
            <jpegls t1="129" reset="256" interleavemode="4" />
            <forward retries="-1" waittime="0" maxprocesses="65536" />)",
         {{kWarn, "Config: common/logmode \"2\" is outside 0..1 (value used: 0)"},
          {kWarn, "Config: common/logmaxsize \"1000\" is outside 204800..2147483647 (value used: 10485760)"},
          {kWarn, "Config: common/loglevel \"-1\" is outside 0..60000 (value used: 30000)"},
          {kWarn, "Config: dicom/insecureport \"70000\" is outside 0..65535 (value used: 14000)"},
          {kWarn, "Config: dicom/maxassociations \"0\" is outside 1..100 (value used: 25)"},
          {kWarn, "Config: dicom/maxassociationsae \"101\" is outside 1..100 (value used: 15)"},
          {kWarn, "Config: dicom/maxpdu \"131073\" is outside 4096..131072 (value used: 16384)"},
          {kWarn, "Config: dicom/dimsetimeout \"10001\" is outside 0..10000 (value used: 0)"},
          {kWarn, "Config: dicom/acsetimeout \"abc\" is not a whole number (value used: 60)"},
          {kWarn, "Config: ssl/certverification \"3\" is outside 0..2 (value used: 0)"},
          {kWarn, "Config: jpeg/smoothing \"x\" is not a whole number (value used: 0)"},
          {kWarn, "Config: jpeg/sv \"0\" is outside 1..7 (value used: 6)"},
          {kWarn, "Config: jpeg/pt \"16\" is outside 0..15 (value used: 0)"},
          {kWarn, "Config: jpeg/quality \"101\" is outside 0..100 (value used: 90)"},
          {kWarn, "Config: jpeg2000/ratio \"1001\" is outside 0..1000 (value used: 1)"},
          {kWarn, "Config: jpegls/t1 \"129\" is outside 0..128 (value used: 3)"},
          {kWarn, "Config: jpegls/reset \"256\" is outside 0..255 (value used: 64)"},
          {kWarn, "Config: jpegls/interleavemode \"4\" is outside 0..3 (value used: 2)"},
          {kWarn, "Config: forward/retries \"-1\" is outside 0..65535 (value used: 3)"},
          {kWarn, "Config: forward/waittime \"0\" is outside 1..65535 (value used: 180)"},
          {kWarn, "Config: forward/maxprocesses \"65536\" is outside 0..65535 (value used: 10)"}},
         [](const DcmConfiguration& c) {
             // Every rejected number falls back to the default from the Defaults test. "maybe" and
             // empty text for the two boolean flags keep their defaults without any message.
             // jpeg/smoothing is warned about before jpeg/sv even though the element writes it
             // last, so messages follow the reader's order, not attribute order.
             EXPECT_EQ(c.logmode, 0);
             EXPECT_EQ(c.logmaxsize, 10485760);
             EXPECT_EQ(c.loglevel, 30000);
             EXPECT_EQ(c.insecureport, 14000);
             EXPECT_EQ(c.maxassociations, 25);
             EXPECT_EQ(c.maxassociationsae, 15);
             EXPECT_EQ(c.maxpdu, 16384);
             EXPECT_EQ(c.dimsetimeout, 0);
             EXPECT_EQ(c.acsetimeout, 60);
             EXPECT_TRUE(c.enablesearchforall);
             EXPECT_FALSE(c.enablepseudo);
             EXPECT_EQ(c.certverification, 0);
             EXPECT_EQ(c.codecparams.jpeg.sv, 6);
             EXPECT_EQ(c.codecparams.jpeg.pt, 0);
             EXPECT_EQ(c.codecparams.jpeg.quality, 90);
             EXPECT_EQ(c.codecparams.jpeg.smoothing, 0);
             EXPECT_EQ(c.codecparams.jpeg2000.ratio, 1);
             EXPECT_EQ(c.codecparams.jpegls.t1, 3);
             EXPECT_EQ(c.codecparams.jpegls.reset, 64);
             EXPECT_EQ(c.codecparams.jpegls.interleavemode, 2);
             EXPECT_EQ(c.retries, 3);
             EXPECT_EQ(c.waittime, 180);
             EXPECT_EQ(c.maxprocesses, 10);
         }},
        {"compressed bits 10",
         R"(<jpeg compressedbits="10" />)",
         {{kWarn, "Config: correct JPEG parameter 'compressed bits' (allowed values: 0-default, 8, 12, 16)"},
          {kInfo, "Config: new value for JPEG parameter 'compressed bits': 0 (auto)"}},
         [](const DcmConfiguration& c) { EXPECT_EQ(c.codecparams.jpeg.compressedbits, 0); }},
        {"compressed bits 16",
         R"(<jpeg compressedbits="16" />)",
         {},
         [](const DcmConfiguration& c) { EXPECT_EQ(c.codecparams.jpeg.compressedbits, 16); }},
        {"undecipherable pass phrase",
         R"(<ssl privatepassword="v1:bm90IGEgcGFzcyBwaHJhc2UgYXQgYWxsIQ==" />)",
         {{kWarn, "Config: a pass phrase cannot be deciphered (read as empty)"}},
         [](const DcmConfiguration& c) { EXPECT_EQ(c.privatepassword, ""); }},
    };
    // Each case gets its own directory, log and configuration, so messages never carry over
    // between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        LogCapture log;
        DcmConfiguration config;
        // kEntities is appended to every body, so only the case's own section can produce
        // messages.
        const bool read = ReadText(Version3(c.body + kEntities), config, dir);
        EXPECT_TRUE(read);
        if (!read)
            continue;
        const auto records = WarningsAndErrors(log);
        std::vector<std::pair<int, std::string>> got;
        // Records below kInfo are left out; the comparison is over level and text together.
        for (const auto& r : log.Records())
            if (r.level >= kInfo)
                got.emplace_back(r.level, r.message);
        // A case whose list is empty, such as compressed bits 16 or a 16-character title, must log
        // nothing at kInfo or above.
        EXPECT_EQ(got, c.messages);
        c.check(config);
    }
}

TEST(ConfigRead, EntitiesAndAccessList)
{
    // Exercises duplicate AE titles, three entities sharing alias w, retired, unsupported and
    // out-of-range preferred syntaxes, and an entity with no hostname or port. It also has access
    // entries that name unknown aliases, repeat a title, list only their own entity, or omit
    // allowall.
    const std::string body = R"(
  <entities>
    <entitylist>
      <entity alias="one" aetitle="DUP" hostname="first" port="1" />
      <!-- a comment is no entity -->
      <entity alias="two" aetitle="DUP" hostname="second" port="2" />
      <entity alias="w" aetitle="W97" preferredsyntax="97" />
      <entity alias="w" aetitle="W98" preferredsyntax="98" />
      <entity alias="w" aetitle="W99" preferredsyntax="99" />
      <entity alias="u" aetitle="U50" preferredsyntax="50" />
      <entity alias="v" aetitle="V23" preferredsyntax="23" />
      <entity alias="x" aetitle="X100" preferredsyntax="100" />
      <entity alias="nohost" aetitle="NOHOST" />
    </entitylist>
    <accesslist>
      <access aetitle="DUP" allowall="false">
        <accessentries alias="nobody" />
        <accessentries alias="ghost" />
      </access>
      <access aetitle="DUP" allowall="true" />
      <access aetitle="W97" allowall="false">
        <accessentries alias="one" />
        <accessentries alias="w" />
        text between the entries
      </access>
      <access aetitle="V23" allowall="false">
        <accessentries alias="v" />
      </access>
      <access aetitle="U50" />
    </accesslist>
  </entities>
  <dicom />
  <attributes />)";
    TempDir dir;
    LogCapture log;
    DcmConfiguration c;
    ASSERT_TRUE(ReadText(Version3(body), c, dir));

    // The expected messages come in this order: entity problems in file order, then access
    // problems in file order. Preferred syntaxes 97 to 99 give info notes, 50 is unsupported, and
    // 100 is outside 0..99.
    std::vector<std::pair<int, std::string>> expected = {
        {kWarn, "Config: modality 'two' is dropped: its AE title 'DUP' is that of modality 'one' (AE titles must be "
                "unique; the first is kept)"},
        {kInfo, "Config: Wavelet (Lossless) transfer syntax is retired and will be replaced with JPEG-LS lossless"},
        {kInfo,
         "Config: Wavelet (Lossy or Noise Reduced) transfer syntax is retired and will be replaced with JPEG-LS lossy"},
        {kInfo,
         "Config: Wavelet (Lossy or Noise Reduced) transfer syntax is retired and will be replaced with JPEG-LS lossy"},
        {kWarn, "Config: unsupported transfer syntax 50, ignored"},
        {kWarn, "Config: entity/preferredsyntax \"100\" is outside 0..99 (value used: 2)"},
        {kWarn, "Config: no modality found named 'nobody' (access entry ignored)"},
        {kWarn, "Config: no modality found named 'ghost' (access entry ignored)"},
        {kWarn, "Config: access list for 'DUP' is empty (no modality may connect)"},
        {kWarn, "Config: access list for 'DUP' is given twice (only modalities that both entries allow may connect)"},
        {kWarn, "Config: access list for 'V23' is empty (no modality may connect)"},
    };
    std::vector<std::pair<int, std::string>> got;
    for (const auto& r : log.Records())
        if (r.level >= kInfo)
            got.emplace_back(r.level, r.message);
    // The whole ordered list must match, so no message may be added, dropped or moved.
    EXPECT_EQ(got, expected);

    std::map<std::string, int> syntax;
    for (const auto& e : c.entities.entitylist)
        syntax[e.aetitle] = e.preferredsyntax;
    // Worked mapping: 97 becomes 24, 98 and 99 become 25, and 23 stays. 50 and 100 both fall back
    // to 2, as does an absent value, as for DUP and NOHOST.
    EXPECT_EQ(
        syntax,
        (std::map<std::string, int>{
            {"DUP", 2}, {"W97", 24}, {"W98", 25}, {"W99", 25}, {"U50", 2}, {"V23", 23}, {"X100", 2}, {"NOHOST", 2}}));
    DcmEntity dup;
    // FindEntity fills its out parameter and returns whether the title exists. For DUP it finds
    // the first entity, with host "first".
    ASSERT_TRUE(c.entities.FindEntity("DUP", dup));
    EXPECT_EQ(dup.hostname, "first");
    // The dropped one is kept aside, with the name of the one that has its AE title.
    ASSERT_EQ(c.droppedEntities.size(), 1u);
    EXPECT_EQ(c.droppedEntities[0].entity.alias, "two");
    EXPECT_EQ(c.droppedEntities[0].entity.hostname, "second");
    EXPECT_EQ(c.droppedEntities[0].keptAlias, "one");
    // An entity without hostname or port gets an empty host and port 104.
    DcmEntity nohost;
    ASSERT_TRUE(c.entities.FindEntity("NOHOST", nohost));
    EXPECT_EQ(nohost.hostname, "");
    EXPECT_EQ(nohost.port, 104);

    // Four access entries come from five elements, because the two for DUP merge into one.
    ASSERT_EQ(c.entities.accesslist.size(), 4u);
    const DcmAccess* dupAccess = c.entities.accesslist.FindAccess("DUP");
    ASSERT_NE(dupAccess, nullptr);
    // The aliases matched nobody: the entry admits nobody (not everybody).
    EXPECT_FALSE(dupAccess->allowall);
    EXPECT_TRUE(dupAccess->entities.empty());
    // With allowall off and an empty list, neither a configured caller nor an unknown title may
    // call DUP.
    EXPECT_FALSE(c.entities.IsAccessAllowed("DUP", "W99"));
    EXPECT_FALSE(c.entities.IsAccessAllowed("DUP", "STRANGER"));
    // "w" is the alias of three entities: the first (W97) is the entry's own title and is not
    // added, so the entry allows DUP only.
    const DcmAccess* w97 = c.entities.accesslist.FindAccess("W97");
    ASSERT_NE(w97, nullptr);
    EXPECT_FALSE(w97->allowall);
    ASSERT_EQ(w97->entities.size(), 1u);
    EXPECT_EQ(w97->entities.front().aetitle, "DUP");
    // Its only alias is its own entity: empty, so nobody may call V23.
    EXPECT_FALSE(c.entities.accesslist.FindAccess("V23")->allowall);
    EXPECT_FALSE(c.entities.IsAccessAllowed("V23", "W97"));
    // An access element without allowall admits every caller.
    EXPECT_TRUE(c.entities.accesslist.FindAccess("U50")->allowall);
}

// With no entities element the read still succeeds, and exactly one warning says no association
// will be accepted.
TEST(ConfigRead, NoEntitiesAtAll)
{
    TempDir dir;
    LogCapture log;
    DcmConfiguration c;
    ASSERT_TRUE(ReadText(Version3("<dicom/><attributes/>"), c, dir));
    const auto messages = WarningsAndErrors(log);
    // Exactly one message, so the empty dicom and attributes elements add none.
    ASSERT_EQ(messages.size(), 1u) << log.Dump();
    EXPECT_EQ(
        messages[0].message,
        "Config: there are no DICOM modalities configured (the application will not accept any association request)");
    EXPECT_EQ(messages[0].level, kWarn);
}

TEST(ConfigRead, ForwardRules)
{
    // Five forward elements, one written as rule instead of action, with comments between them.
    // The middle rule's conditions cover a bracketed tag key with a blank, unreadable tag keys,
    // out-of-range numbers and an empty condition element.
    const std::string body = std::string(kEntities) + R"xml(
  <forward enable="true">
    <forwardlist>
      <action status="1" description="always" type="0" priority="2" aetitle="PACS" listtype="1">
        <condition type="0" aetitle="IGNORED" />
      </action>
      <!-- comments are no rules -->
      <action status="1" description="to nowhere" type="0" aetitle="NOWHERE" />
      <rule description="no status, other element name" type="1" aetitle="CT1" listtype="1">
        <cond type="5" tagkey="(0010, 0020)" tagcomparevalue="ID*" />
        <condition type="4" tagkey="zzzz0010" />
        <condition type="4" tagkey="0010002" />
        <condition type="9" timestart="24" timeend="-1" daystart="7" dayend="3" istrue="no" />
        <!-- not a condition -->
        <condition />
      </rule>
      <action status="1" description="bad type" type="2" aetitle="PACS" />
      <action status="1" description="no destination" type="0" />
    </forwardlist>
  </forward>)xml";
    TempDir dir;
    LogCapture log;
    DcmConfiguration c;
    ASSERT_TRUE(ReadText(Version3(body), c, dir));
    // Numbers out of range say so; a rule that is switched on but can match nothing says so
    // (the disabled rule with the unreadable tag key does not).
    std::vector<std::pair<int, std::string>> expected = {
        {kWarn, "Config: Cannot find AETitle 'NOWHERE' in host list (ignore forward rule)"},
        {kWarn, "Config: condition/type \"9\" is outside 0..5 (value used: -1)"},
        {kWarn, "Config: condition/timestart \"24\" is outside 0..23 (value used: 0)"},
        {kWarn, "Config: condition/timeend \"-1\" is outside 0..23 (value used: 0)"},
        {kWarn, "Config: condition/daystart \"7\" is outside 0..6 (value used: -1)"},
        {kWarn, "Config: action/type \"2\" is outside 0..1 (value used: -1)"},
        {kWarn, "Config: forward rule 3 ('bad type' to 'PACS') has no valid type (0 always, 1 with conditions); "
                "the rule forwards nothing"},
        {kWarn, "Config: Cannot find AETitle '' in host list (ignore forward rule)"},
    };
    std::vector<std::pair<int, std::string>> got;
    for (const auto& r : WarningsAndErrors(log))
        got.emplace_back(r.level, r.message);
    // Message numbers count only the kept rules from 1: after "to nowhere" is dropped, always is
    // 1, "no status" is 2 and "bad type" is 3. The empty aetitle of the last action gives the
    // final warning. The two unreadable tag keys give none.
    EXPECT_EQ(got, expected);

    EXPECT_TRUE(c.enableforward);
    // Three rules survive: always, "no status" and "bad type". The two actions whose destination
    // is not an entity are gone.
    ASSERT_EQ(c.forwardrules.size(), 3u);
    auto rule = c.forwardrules.begin();
    EXPECT_EQ(rule->index, 0);
    EXPECT_EQ(rule->type, 0);
    EXPECT_EQ(rule->priority, 2);
    // An always rule's conditions are skipped, and its listtype of 1 is not taken either.
    EXPECT_TRUE(rule->conditions->empty()) << "conditions of an 'always' rule are not read";
    EXPECT_EQ(rule->conditions->GetListType(), 0);
    ++rule;
    EXPECT_EQ(rule->index, 1);
    // Without status or priority attributes both fields are -1. The element name rule is read just
    // like action.
    EXPECT_EQ(rule->status, -1);
    EXPECT_EQ(rule->priority, -1);
    EXPECT_EQ(rule->conditions->GetListType(), 1);
    // Six child nodes give five conditions: the comment is skipped, and the cond element counts as
    // a condition.
    ASSERT_EQ(rule->conditions->size(), 5u);
    auto cond = rule->conditions->begin();
    EXPECT_EQ(cond->type, 5);
    // "(0010, 0020)", with brackets, a comma and a blank, parses to Patient ID. A condition
    // without aetitle gets "UNKNOWN".
    EXPECT_EQ(cond->tagkey, DCM_PatientID);
    EXPECT_EQ(cond->tagcomparevalue, "ID*");
    EXPECT_EQ(cond->aetitle, "UNKNOWN");
    ++cond;
    // "zzzz0010" is not hexadecimal, so the condition has no tag key, and no warning is logged.
    EXPECT_EQ(cond->tagkey, Dicom::kNoTagKey);
    ++cond;
    EXPECT_EQ(cond->tagkey, Dicom::kNoTagKey) << "seven digits are no tag";
    ++cond;
    // Rejected numbers take the value the messages name: -1 for type and daystart, 0 for timestart
    // and timeend. dayend 3 stays, and istrue "no" reads as false.
    EXPECT_EQ(cond->type, -1);
    EXPECT_EQ(cond->timestart, 0);
    EXPECT_EQ(cond->timeend, 0);
    EXPECT_EQ(cond->daystart, -1);
    EXPECT_EQ(cond->dayend, 3);
    EXPECT_FALSE(cond->istrue);
    // index counts conditions only, so skipped comment nodes do not shift it.
    EXPECT_EQ(cond->index, 3);
    ++cond;
    // An empty condition element gets type -1 and aetitle "UNKNOWN", like any condition missing
    // those attributes.
    EXPECT_EQ(cond->type, -1);
    EXPECT_EQ(cond->aetitle, "UNKNOWN");
    EXPECT_EQ(cond->index, 4);
    ++rule;
    EXPECT_EQ(rule->type, -1) << "a rule of an invalid type stays in the list";
}

// Forwarding that is switched on but has no usable rule is turned off with a warning. The cases
// are an empty list, a list whose only rule has an unknown destination, and no list at all.
TEST(ConfigRead, ForwardingWithoutRulesIsSwitchedOff)
{
    const char* cases[] = {
        R"(<forward enable="true"><forwardlist/></forward>)",
        R"(<forward enable="true"><forwardlist><action status="1" type="0" aetitle="NOWHERE"/></forwardlist></forward>)",
        R"(<forward enable="true"/>)",
    };
    for (const char* forward : cases) {
        SCOPED_TRACE(forward);
        TempDir dir;
        LogCapture log;
        DcmConfiguration c;
        // Each case still reads successfully; only enableforward changes.
        EXPECT_TRUE(ReadText(Version3(std::string(kEntities) + forward), c, dir));
        EXPECT_FALSE(c.enableforward);
        EXPECT_TRUE(log.Has(kWarn, "Config: there are no forward rules configured (forward module disabled)"));
    }
}

TEST(ConfigRead, AttributeSectionAndMapping)
{
    // There is no attributes element, one entity, and four mapping elements: a first pair, one
    // without outgoing, a repeat of IN1 and one with empty outgoing.
    const std::string body = std::string(R"(
  <entities><entitylist><entity alias="a" aetitle="A" /></entitylist></entities>
  <dicom />
  <aemapping enable="yes">
    <aemappinglist>
      <aemapping incomingae="IN1" outgoingae="OUT1" />
      <aemapping incomingae="IN2" />
      <!-- skipped -->
      <aemapping incomingae="IN1" outgoingae="OTHER" />
      <aemapping incomingae="IN3" outgoingae="" />
    </aemappinglist>
  </aemapping>)");
    TempDir dir;
    LogCapture log;
    DcmConfiguration c;
    ASSERT_TRUE(ReadText(Version3(body), c, dir));
    // Only two messages appear: the missing attributes node, and a single error for the mapping
    // entries.
    std::vector<std::pair<int, std::string>> expected = {
        {kWarn, "Config: failed to load attribute rules - attribute rules not available (attributes node not found)"},
        {kError, "Incoming or outgoing aetitle is not valid (empty)"},
    };
    std::vector<std::pair<int, std::string>> got;
    for (const auto& r : WarningsAndErrors(log))
        got.emplace_back(r.level, r.message);
    EXPECT_EQ(got, expected);
    // attributes being absent leaves attribute rules off, while enable "yes" switches the mapping
    // on.
    EXPECT_FALSE(c.enableattributes);
    EXPECT_TRUE(c.enableaemapping);
    // Only IN1 to OUT1 remains, so neither the repeated IN1 nor IN2 or IN3 adds an entry.
    ASSERT_EQ(c.aemapping.Entries().size(), 1u);
    EXPECT_EQ(c.aemapping.GetEntry("IN1"), "OUT1");
}

TEST(ConfigRead, UnreadableAttributeRuleKeepsTheRulesBeforeIt)
{
    const std::string body = R"(
  <entities><entitylist><entity alias="a" aetitle="A" /></entitylist></entities>
  <attributes enable="true">
    <attribute name="first" description="kept">
      <actionlist><action type="5" description="delete" tagkey="00100010" seqkey="ffffffff" seqitem="-2" /></actionlist>
    </attribute>
    <attribute name="broken" description="dropped">
      <actionlist><action type="5" description="bad tag" tagkey="zzzz0010" seqkey="ffffffff" seqitem="-2" /></actionlist>
    </attribute>
    <attribute name="after" description="not read" />
  </attributes>
  <aemapping enable="true"><aemappinglist><aemapping incomingae="X" outgoingae="Y" /></aemappinglist></aemapping>)";
    TempDir dir;
    LogCapture log;
    DcmConfiguration c;
    // A tag key that is not a number stops attribute reading without failing the whole file.
    ASSERT_TRUE(ReadText(Version3(body), c, dir));
    EXPECT_TRUE(log.Has(
        kWarn, "Config: failed to load attribute rules - attribute rules not available (invalid stoi argument)"))
        << log.Dump();
    // The section stays enabled and keeps "first"; "broken" and "after" are not in the list.
    EXPECT_TRUE(c.enableattributes);
    ASSERT_EQ(c.attributes.size(), 1u);
    EXPECT_EQ((*c.attributes.begin())->GetName(), "first");
    // The AE mapping after the attributes section is read normally.
    EXPECT_EQ(c.aemapping.GetEntry("X"), "Y") << "the mapping is still read";
    // This partly failed attribute read does not write a .v2.bak copy either.
    EXPECT_FALSE(fs::exists(dir / "router.xml.v2.bak"));
}

// The example file shipped with the sources must read with no warnings or errors.
TEST(ConfigRead, ExampleConfigurationOfTheProject)
{
    LogCapture log;
    DcmConfiguration c;
    const auto example = SourceDir() / "examples" / "router.xml";
    ASSERT_TRUE(c.ReadXMLConfiguration(example.string())) << log.Dump();
    EXPECT_TRUE(WarningsAndErrors(log).empty()) << log.Dump();
    // The example lets MODALITY call ARCHIVE and sets maxpdu to its upper bound of 131072.
    EXPECT_TRUE(c.entities.IsAccessAllowed("ARCHIVE", "MODALITY"));
    EXPECT_EQ(c.maxpdu, 131072);
    // What it shows, switched off: a forward rule, an attribute rule and an AE-title mapping.
    ASSERT_EQ(c.forwardrules.size(), 1u);
    EXPECT_EQ(c.forwardrules.front().aetitle, "BACKUP");
    ASSERT_EQ(c.forwardrules.front().conditions->size(), 1u);
    // The example's single forward condition is on the Modality tag, and its mapping renames
    // MODALITY to ROUTED_CT.
    EXPECT_EQ(c.forwardrules.front().conditions->front().tagkey, DCM_Modality);
    ASSERT_EQ(c.attributes.size(), 1u);
    EXPECT_EQ((*c.attributes.begin())->GetActions().size(), 1u);
    EXPECT_EQ((*c.attributes.begin())->GetConditions().size(), 1u);
    EXPECT_EQ(c.aemapping.GetEntry("MODALITY"), "ROUTED_CT");
    // All three optional modules in the example are switched off even though each has content.
    EXPECT_FALSE(c.enableforward || c.enableattributes || c.enableaemapping);
}

// The router's guard against forward loops: which rules go, which stay, and what is looked up.
TEST(ConfigRead, ForwardRulesToTheRouterItselfAreRefused)
{
    // The router listens as ROUTER on 11112, with TLS on 2762 switched off. Entities: one with the
    // router's own title elsewhere, two on host "me" at the two router ports, one elsewhere at
    // 11112, and one on "me" at port 104.
    const std::string body = R"xml(
  <dicom aetitle="ROUTER" enableinsecure="true" insecureport="11112" enablesecure="false" secureport="2762" />
  <attributes enable="false" />
  <entities>
    <entitylist>
      <entity alias="a" aetitle="ROUTER" hostname="elsewhere" port="104" />
      <entity alias="b" aetitle="SELF" hostname="me" port="11112" />
      <entity alias="c" aetitle="SELFTLS" hostname="me" port="2762" />
      <entity alias="d" aetitle="FAR" hostname="elsewhere" port="11112" />
      <entity alias="e" aetitle="NEAR" hostname="me" port="104" />
    </entitylist>
  </entities>
  <forward enable="true">
    <forwardlist>
      <action status="1" description="own title" type="0" aetitle="ROUTER" />
      <action status="0" description="off" type="0" aetitle="ROUTER" />
      <action status="1" description="own port" type="0" aetitle="SELF" />
      <action status="1" description="TLS port, TLS off" type="0" aetitle="SELFTLS" />
      <action status="1" description="other host" type="0" aetitle="FAR" />
      <action status="1" description="other port" type="0" aetitle="NEAR" />
    </forwardlist>
  </forward>)xml";
    std::vector<std::string> asked;
    // The host test given to RefuseSelfForwardRules. It records every host it is asked about and
    // answers true only for "me".
    const auto isOwnHost = [&](const std::string& host) {
        asked.push_back(host);
        return host == "me";
    };
    // Returns the descriptions of the rules left, in list order.
    auto remaining = [](const DcmConfiguration& c) {
        std::vector<std::string> descriptions;
        for (const Dicom::Rule& rule : c.forwardrules)
            descriptions.push_back(rule.description);
        return descriptions;
    };

    {
        TempDir dir;
        DcmConfiguration c;
        ASSERT_TRUE(ReadText(Version3(body), c, dir));
        // The log is captured only after the read, so it holds just what RefuseSelfForwardRules
        // says.
        LogCapture log;
        // "own title" goes by AE title, with no lookup. "off" has status 0 and stays. "own port"
        // is on "me" at 11112 and is refused. "TLS port, TLS off" uses 2762, not a listening port,
        // so it is not looked up. "other host" at 11112 is asked, but "elsewhere" is not own.
        // "other port" at 104 is not looked up. So 2 rules are refused.
        EXPECT_EQ(c.RefuseSelfForwardRules(isOwnHost), 2);
        std::vector<std::pair<int, std::string>> got;
        for (const auto& r : WarningsAndErrors(log))
            got.emplace_back(r.level, r.message);
        // Numbers 1 and 3 are the refused rules' 1-based positions in the list, so rules left
        // between them do not shift them.
        EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{
                           {kWarn, "Config: forward rule 1 ('own title' to 'ROUTER') sends to the router itself (its "
                                   "own AE title); forward rule ignored"},
                           {kWarn, "Config: forward rule 3 ('own port' to 'SELF') sends to the router itself ('me' "
                                   "port 11112 is its own address and port); forward rule ignored"},
                       }));
        // The remaining rules keep their order, and enableforward stays on because rules are left.
        EXPECT_EQ(remaining(c), (std::vector<std::string>{"off", "TLS port, TLS off", "other host", "other port"}));
        EXPECT_TRUE(c.enableforward);
        // Only entities at one of the router's listening ports are looked up.
        EXPECT_EQ(asked, (std::vector<std::string>{"me", "elsewhere"}));
    }
    {
        // With TLS on, its port counts too.
        asked.clear();
        TempDir dir;
        DcmConfiguration c;
        ASSERT_TRUE(ReadText(Version3(body), c, dir));
        // Turning TLS on after the read makes 2762 a listening port, so SELFTLS on "me" is refused
        // too, giving 3.
        c.enablesecure = true;
        EXPECT_EQ(c.RefuseSelfForwardRules(isOwnHost), 3);
        EXPECT_EQ(remaining(c), (std::vector<std::string>{"off", "other host", "other port"}));
    }
    {
        // No rule left: forwarding is switched off, as when none was configured.
        TempDir dir;
        DcmConfiguration c;
        // Keeps everything before the forward section and appends a section with one rule to the
        // router's own title.
        const std::string only = body.substr(0, body.find("<forward ")) +
                                 R"(<forward enable="true"><forwardlist><action status="1" type="0" )"
                                 R"(aetitle="ROUTER" /></forwardlist></forward>)";
        ASSERT_TRUE(ReadText(Version3(only), c, dir));
        LogCapture log;
        // Its one rule is refused, leaving the list empty. Forwarding is switched off with the
        // same warning as when no rule is configured.
        EXPECT_EQ(c.RefuseSelfForwardRules(isOwnHost), 1);
        EXPECT_TRUE(c.forwardrules.empty());
        EXPECT_FALSE(c.enableforward);
        EXPECT_TRUE(log.Has(kWarn, "Config: there are no forward rules configured (forward module disabled)"))
            << log.Dump();
    }
}
