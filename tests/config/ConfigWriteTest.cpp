// Writing router.xml, the round trip through the writer and the reader, and the conversion of
// version-2 files.

#include "ConfigTestSupport.h"
#include "Dicom/core/DcmUtils.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace TestSupport;
using namespace ConfigTest;

namespace {

// The installation's pass-phrase key in the test's data folder (shared by the tests of one process).
fs::path KeyFile()
{
    // All tests of one process share this path, so any test that blocks or creates the key must
    // leave it as the next test expects.
    return TestProgramData() / "Quendra" / "conf" / "router.key";
}

// Puts a folder where the key file belongs, so no key can be read or made.
void BlockKeyFile()
{
    // Anything at the path is removed first, then a folder takes its place; a later save with a
    // pass phrase then fails with "is not a regular file".
    fs::remove_all(KeyFile());
    fs::create_directories(KeyFile());
}

unsigned Mode(const fs::path& path)
{
    struct stat st {};
    // Only the permission bits are kept; a failed stat gives 0, which never matches an expected
    // mode such as 0600. stat follows symbolic links.
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Golden files are compared byte for byte; QUENDRA_UPDATE_GOLDEN=1 rewrites them for review.
void ExpectGolden(const fs::path& written, const std::string& goldenName)
{
    const std::string text = ReadFile(written);
    // When the variable is set, the golden file is overwritten with the new output first, so the
    // comparison below always passes and the change has to be checked by reading the golden file's
    // difference.
    if (getenv("QUENDRA_UPDATE_GOLDEN") != nullptr)
        WriteFile(DataFile(goldenName), text);
    EXPECT_EQ(text, ReadFile(DataFile(goldenName))) << goldenName;
}

} // namespace

TEST(ConfigWrite, LayoutOfASmallConfiguration)
{
    // The two rules cover an 'always' rule that holds a condition and an empty rule whose list
    // type is 1; the mapping entries are added out of order, B before A, so the golden file shows
    // the order the writer uses.
    DcmConfiguration c;
    c.storefolder = "/srv/spool";
    Dicom::Rule always;
    always.status = 1;
    always.type = 0;
    always.aetitle = "PACS";
    always.description = "conditions of an 'always' rule are not written";
    Dicom::Condition ignored;
    ignored.type = 0;
    always.conditions->Add(ignored);
    c.forwardrules.Add(always);
    Dicom::Rule empty;
    empty.status = 0;
    empty.type = 1;
    empty.conditions->SetListType(1);
    c.forwardrules.Add(empty);
    c.aemapping.AddEntry("B", "2");
    c.aemapping.AddEntry("A", "1");

    TempDir dir;
    const auto path = dir / "router.xml";
    // The key is removed first, so the check at the end proves that this save made none.
    fs::remove_all(KeyFile());
    LogCapture log;
    ASSERT_TRUE(c.SaveXMLConfiguration(path.string())) << log.Dump();
    EXPECT_TRUE(WarningsAndErrors(log).empty()) << log.Dump();
    EXPECT_EQ(XmlLintErrors(path), "");
    // The written file must be readable by its owner only.
    EXPECT_EQ(Mode(path), 0600u);
    ExpectGolden(path, "small-written.xml");
    EXPECT_FALSE(fs::exists(KeyFile())) << "no key is made while there is no pass phrase";
}

TEST(ConfigWrite, LayoutOfEverySection)
{
    DcmConfiguration c;
    // Reading the full version-3 sample and writing it again pins the layout of every section in
    // one golden file.
    ASSERT_TRUE(c.ReadXMLConfiguration(DataFile("v3-full.xml").string()));
    TempDir dir;
    const auto path = dir / "router.xml";
    ASSERT_TRUE(c.SaveXMLConfiguration(path.string()));
    EXPECT_EQ(XmlLintErrors(path), "");
    ExpectGolden(path, "v3-full-written.xml");
}

TEST(ConfigWrite, RoundTripGivesTheSameSettings)
{
    DcmConfiguration original;
    ASSERT_TRUE(original.ReadXMLConfiguration(DataFile("v3-full.xml").string()));
    // Ampersand, angle brackets and quotes check that the enciphered value and the text around it
    // survive XML quoting.
    original.privatepassword = "server & <secret> \"pass\"";
    // The entity and its copies in the access list carry the same pass phrase, as after a read.
    original.entities.entitylist.front().privatepassword = "entity p\xc3\xa4ss";
    for (auto& access : original.entities.accesslist)
        for (auto& allowed : access.entities)
            if (allowed.aetitle == "CT1")
                allowed.privatepassword = "entity p\xc3\xa4ss";
    original.codecparams.jpeg.windowType = 3; // not stored: comes back at its default

    TempDir dir;
    const auto path = dir / "router.xml";
    ASSERT_TRUE(original.SaveXMLConfiguration(path.string()));
    EXPECT_EQ(XmlLintErrors(path), "");
    const std::string text = ReadFile(path);
    // Neither plain pass phrase may appear in the file; an enciphered value starts with "v1:".
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_EQ(text.find("entity p"), std::string::npos);
    EXPECT_NE(text.find("privatepassword=\"v1:"), std::string::npos);
    // Saving a pass phrase makes the key file, readable by its owner only.
    ASSERT_TRUE(fs::exists(KeyFile()));
    EXPECT_EQ(Mode(KeyFile()), 0600u);

    LogCapture log;
    DcmConfiguration copy;
    ASSERT_TRUE(copy.ReadXMLConfiguration(path.string()));
    EXPECT_TRUE(WarningsAndErrors(log).empty()) << log.Dump();
    // windowType is not stored, so the copy holds the default 0; the original is set back to match
    // before the texts are compared.
    original.codecparams.jpeg.windowType = 0;
    EXPECT_EQ(Describe(copy), Describe(original));
    EXPECT_EQ(copy.privatepassword, "server & <secret> \"pass\"");

    // A second save of the copy reads back the same once more.
    const auto again = dir / "again.xml";
    // Saving the copy enciphers the pass phrases that the read deciphered, so a second round trip
    // checks that path as well.
    ASSERT_TRUE(copy.SaveXMLConfiguration(again.string()));
    DcmConfiguration third;
    ASSERT_TRUE(third.ReadXMLConfiguration(again.string()));
    EXPECT_EQ(Describe(third), Describe(original));
}

// Every codec value the file holds, each away from its default and inside what the configuration
// program's fields accept (the decoder's colour conversion up to 5, "guess"), comes back unchanged.
TEST(ConfigWrite, EveryCodecValueSurvivesASaveAndAReload)
{
    DcmConfiguration original;
    Dicom::DcmJpegParams& j = original.codecparams.jpeg;
    j.enccolorconversion = 2;
    j.deccolorconversion = 5;
    j.planar = 2;
    j.predictor6workaround = true;
    j.uidcreation = 1;
    j.huffmanoptimize = false;
    j.smoothing = 40;
    j.compressedbits = 12;
    j.fragmentsize = 1073741824;
    j.createoffsettable = false;
    j.subsampling = 2;
    j.useybr422 = true;
    j.secondarycapture = true;
    j.acceptwrongpalettetags = true;
    j.acrnemacompatibility = true;
    j.truelossless = false;
    j.sv = 7;
    j.pt = 15;
    j.quality = 1;
    Dicom::DcmJpeg2000Params& k = original.codecparams.jpeg2000;
    k.uidcreation = 2;
    k.createoffsettable = false;
    k.fragmentsize = 512;
    k.secondarycapture = true;
    k.ignoreoffsettable = true;
    k.ratio = 200;
    Dicom::DcmJpegLsParams& l = original.codecparams.jpegls;
    l.deviation = 255;
    l.optionsenabled = true;
    l.t1 = 128;
    l.t2 = 100;
    l.t3 = 1;
    l.reset = 255;
    l.limit = 128;
    l.prefercookedmode = false;
    l.fragmentsize = 65536;
    l.uidcreation = 1;
    l.secondarycapture = true;
    l.createoffsettable = false;
    l.planar = 3;
    l.ignoreoffsettable = true;
    l.interleavemode = 3;

    TempDir dir;
    const auto path = dir / "router.xml";
    ASSERT_TRUE(original.SaveXMLConfiguration(path.string()));
    LogCapture log;
    DcmConfiguration copy;
    ASSERT_TRUE(copy.ReadXMLConfiguration(path.string()));
    // A logged complaint naming one of the codec elements would mean a value was refused while
    // reading.
    for (const char* element : {"jpeg/", "jpeg2000/", "jpegls/"})
        EXPECT_FALSE(log.Contains(30000, std::string("Config: ") + element)) << log.Dump();
    EXPECT_EQ(Describe(copy), Describe(original));

    // Only the decoder's colour conversion changes between rounds; each round overwrites the same
    // path, so saving over an existing file is exercised too.
    for (const int conversion : {4, 0}) {
        j.deccolorconversion = conversion;
        ASSERT_TRUE(original.SaveXMLConfiguration(path.string()));
        DcmConfiguration again;
        ASSERT_TRUE(again.ReadXMLConfiguration(path.string()));
        EXPECT_EQ(again.codecparams.jpeg.deccolorconversion, conversion);
    }
}

TEST(ConfigWrite, FailuresAreReportedAndKeepTheOldFile)
{
    TempDir dir;
    DcmConfiguration c;
    {
        LogCapture log;
        const auto folder = dir / "folder.xml";
        fs::create_directory(folder);
        // The path names a folder, so the save fails and the system's error text appears in
        // parentheses.
        EXPECT_FALSE(c.SaveXMLConfiguration(folder.string()));
        EXPECT_TRUE(
            log.Has(kError, "Config: failed to save XML configuration file '" + folder.string() + "' (Is a directory)"))
            << log.Dump();
    }
    {
        LogCapture log;
        const auto missing = dir / "no" / "such" / "router.xml";
        // Missing parent folders are not created; the save fails instead.
        EXPECT_FALSE(c.SaveXMLConfiguration(missing.string()));
        EXPECT_TRUE(log.Has(kError, "Config: failed to save XML configuration file '" + missing.string() +
                                        "' (No such file or directory)"))
            << log.Dump();
    }
    {
        // A pass phrase that cannot be enciphered is not silently dropped: nothing is written.
        const auto path = dir / "router.xml";
        WriteFile(path, "old content");
        const auto key = KeyFile();
        // With the key path blocked and a pass phrase set, the save must fail before it touches
        // the existing file.
        BlockKeyFile();
        c.privatepassword = "secret";
        LogCapture log;
        EXPECT_FALSE(c.SaveXMLConfiguration(path.string()));
        EXPECT_TRUE(log.Has(kError, "Config: failed to save XML configuration file '" + path.string() +
                                        "' (cannot encipher pass phrase: key file '" + key.string() +
                                        "' is not a regular file)"))
            << log.Dump();
        EXPECT_EQ(ReadFile(path), "old content");
        // The blocking folder is removed so later tests of this process can create a key.
        fs::remove_all(key);
    }
}

// A file with two access entries for one title would let the reader choose who may call.
TEST(ConfigWrite, TwoAccessEntriesForOneTitleAreNotWritten)
{
    TempDir dir;
    const auto path = dir / "router.xml";
    WriteFile(path, "old content");
    DcmConfiguration c;
    DcmEntity entity;
    entity.alias = "archive";
    entity.aetitle = "XA1";
    // AddEntityWithAccess gives XA1 an access entry; the second entry for the same title is added
    // directly so the writer has to notice the duplicate.
    c.entities.AddEntityWithAccess(entity);
    c.entities.accesslist.emplace_back("XA1", false);
    LogCapture log;
    EXPECT_FALSE(c.SaveXMLConfiguration(path.string()));
    EXPECT_TRUE(log.Has(kError, "Config: failed to save XML configuration file '" + path.string() +
                                    "' (two access entries for the AE title 'XA1')"))
        << log.Dump();
    // A refused save leaves the previous file content in place.
    EXPECT_EQ(ReadFile(path), "old content");
}

TEST(ConfigVersion2, IsConvertedAndWrittenBackAsVersion3)
{
    TempDir dir;
    const auto path = dir / "router.xml";
    const std::string original = ReadFile(DataFile("v2.xml"));
    WriteFile(path, original);

    LogCapture log;
    DcmConfiguration c;
    ASSERT_TRUE(c.ReadXMLConfiguration(path.string())) << log.Dump();
    std::vector<std::pair<int, std::string>> got;
    // Only records at kInfo and above are collected, so debug output does not affect the
    // comparison.
    for (const auto& r : log.Records())
        if (r.level >= kInfo)
            got.emplace_back(r.level, r.message);
    EXPECT_EQ(
        got,
        (std::vector<std::pair<int, std::string>>{
            {kInfo,
             "Config: Wavelet (Lossy or Noise Reduced) transfer syntax is retired and will be replaced with JPEG-LS lossy"}}));

    // A version-2 file holds plain pass phrases, so the flag stays 0 and the phrases are read as
    // they stand.
    EXPECT_EQ(c.passwordsEnciphered, 0);
    EXPECT_EQ(c.privatepassword, "server secret");
    EXPECT_EQ(c.entities.entitylist.front().privatepassword, "entity secret");
    std::map<std::string, int> syntax;
    for (const auto& e : c.entities.entitylist)
        syntax[e.aetitle] = e.preferredsyntax;
    EXPECT_EQ(syntax, (std::map<std::string, int>{
                          {"DEFLATE", 24}, {"LOSSLESS", 25}, {"NEARLOSSLESS", 23}, {"WAVELET", 25}, {"PLAIN", 2}}));
    // The store folder is taken over unchanged, backslashes included.
    EXPECT_EQ(c.storefolder, "C:\\ProgramData\\old\\temp");

    // The attribute list became rules.
    EXPECT_TRUE(c.enableattributes);
    ASSERT_EQ(c.attributes.size(), 5u);
    // One row per converted rule, in the order of c.attributes: the action type, the number of
    // conditions and the condition list type.
    struct Expected {
        int action;
        size_t conditions;
        int listtype;
    } expected[] = {{3, 0, 0}, {0, 2, 0}, {0, 0, 0}, {4, 1, 1}, {5, 0, 0}};
    int i = 0;
    for (const auto& rule : c.attributes) {
        SCOPED_TRACE(i);
        // Names and descriptions are numbered from 1 while i counts from 0.
        EXPECT_EQ(rule->GetName(), "converted rule " + std::to_string(i + 1));
        EXPECT_EQ(rule->GetDescription(),
                  "rule " + std::to_string(i + 1) + " converted from version 2.0 configuration");
        EXPECT_EQ(rule->GetActions().size(), 1u);
        // Guards the dereference below, so an empty action list fails the check above instead of
        // crashing.
        if (!rule->GetActions().empty()) {
            const auto& action = *rule->GetActions().begin();
            EXPECT_EQ(action->getType(), expected[i].action);
            EXPECT_EQ(action->getDescription(), "converted action");
        }
        EXPECT_EQ(rule->GetConditions().size(), expected[i].conditions);
        EXPECT_EQ(rule->GetConditions().getListType(), expected[i].listtype);
        ++i;
    }
    const auto& second = *std::next(c.attributes.begin());
    EXPECT_EQ(Dicom::tagKeyToString((*second->GetActions().begin())->getTagKey()), "00080080");
    std::vector<std::string> conditions;
    for (const auto& cond : second->GetConditions())
        conditions.push_back(std::to_string(cond->getType()) + " " + cond->getDescription() + " " +
                             (cond->isTrue() ? "true" : "false") + " " + (cond->isRegex() ? "regex" : "wildcard"));
    EXPECT_EQ(conditions, (std::vector<std::string>{"2 converted condition 1 true wildcard",
                                                    "3 converted condition 2 false wildcard"}));
    const auto& fourth = *std::next(c.attributes.begin(), 3);
    // The fourth rule's list type is 1, so its condition without a type reads as 1.
    EXPECT_EQ((*fourth->GetConditions().begin())->getType(), 1) << "a condition without type takes the list type";

    // The file is version 3 now, the original kept beside it.
    EXPECT_EQ(ReadFile(dir / "router.xml.v2.bak"), original);
    EXPECT_EQ(Mode(dir / "router.xml.v2.bak"), 0600u);
    const std::string rewritten = ReadFile(path);
    // rfind with position 0 only matches at the start, so this checks that the file begins with
    // the version-3 root element.
    EXPECT_EQ(rewritten.rfind("<vedazoriv version=\"3\">", 0), 0u) << rewritten;
    EXPECT_EQ(rewritten.find("secret"), std::string::npos);
    EXPECT_EQ(rewritten.find("attributelist"), std::string::npos);
    EXPECT_EQ(XmlLintErrors(path), "");

    LogCapture second_log;
    DcmConfiguration reread;
    ASSERT_TRUE(reread.ReadXMLConfiguration(path.string()));
    EXPECT_TRUE(WarningsAndErrors(second_log).empty()) << second_log.Dump();
    // The rewritten file holds enciphered phrases, so the flag is 1; it is set back to 0 so the
    // two texts can match.
    EXPECT_EQ(reread.passwordsEnciphered, 1);
    reread.passwordsEnciphered = 0;
    EXPECT_EQ(Describe(reread), Describe(c));
    // Reading a version-3 file leaves it untouched.
    EXPECT_EQ(ReadFile(path), rewritten) << "a version-3 file is not written again";
}

TEST(ConfigVersion2, AttributeSectionOfVersion2InAVersion3File)
{
    TempDir dir;
    const auto path = dir / "router.xml";
    const std::string original = Version3(R"(
  <entities><entitylist><entity alias="a" aetitle="A" /></entitylist></entities>
  <attributes enable="false">
    <!-- written by an old tool -->
    <attributelist>
      <x type="14" tag="0020000d" />
      <y type="99" tag="0020000d" />
    </attributelist>
  </attributes>)");
    WriteFile(path, original);
    DcmConfiguration c;
    ASSERT_TRUE(c.ReadXMLConfiguration(path.string()));
    // The file is version 3, so the flag is 1 even though it holds no pass phrase.
    EXPECT_EQ(c.passwordsEnciphered, 1);
    ASSERT_EQ(c.attributes.size(), 2u);
    EXPECT_EQ((*(*c.attributes.begin())->GetActions().begin())->getType(), 7);
    EXPECT_EQ((*(*std::next(c.attributes.begin()))->GetActions().begin())->getType(), 0)
        << "type outside 0..15 reads as 0";
    // The old attribute section alone is enough to cause a backup and a rewrite, though the root
    // already says version 3.
    EXPECT_EQ(ReadFile(dir / "router.xml.v2.bak"), original);
    EXPECT_NE(ReadFile(path).find("<attribute name=\"converted rule 1\""), std::string::npos);
}

TEST(ConfigVersion2, OriginalIsNeverLost)
{
    const std::string original = ReadFile(DataFile("v2.xml"));
    {
        // The rewrite cannot encipher the pass phrases: the file stays as it was.
        TempDir dir;
        const auto path = dir / "router.xml";
        WriteFile(path, original);
        // The key is blocked before reading so the rewrite that follows the conversion cannot
        // encipher.
        BlockKeyFile();
        LogCapture log;
        DcmConfiguration c;
        // The read itself still succeeds; only the rewrite fails. The key path is cleared right
        // after so later tests are unaffected.
        EXPECT_TRUE(c.ReadXMLConfiguration(path.string()));
        fs::remove_all(KeyFile());
        EXPECT_TRUE(log.Contains(kError, "Config: failed to save XML configuration file '" + path.string() + "'"))
            << log.Dump();
        EXPECT_EQ(ReadFile(path), original);
        // The backup is made before the rewrite is tried, so it exists even though the rewrite
        // failed.
        EXPECT_EQ(ReadFile(dir / "router.xml.v2.bak"), original);
        EXPECT_EQ(c.privatepassword, "server secret");
    }
    {
        // No copy can be kept (a dangling link in its place): the file is not converted.
        TempDir dir;
        const auto path = dir / "router.xml";
        WriteFile(path, original);
        // A link to a missing target sits at the backup name, so making the copy fails with "File
        // exists".
        fs::create_symlink(dir / "nowhere", dir / "router.xml.v2.bak");
        LogCapture log;
        DcmConfiguration c;
        EXPECT_TRUE(c.ReadXMLConfiguration(path.string()));
        EXPECT_TRUE(log.Has(kError, "Config: failed to keep a copy of '" + path.string() + "' as '" + path.string() +
                                        ".v2.bak' (File exists); the file is not converted"))
            << log.Dump();
        EXPECT_EQ(ReadFile(path), original);
        // The copy does not follow the link: no file appears at its target.
        EXPECT_FALSE(fs::exists(dir / "nowhere"));
    }
    {
        // A copy from an earlier conversion is left alone.
        TempDir dir;
        const auto path = dir / "router.xml";
        WriteFile(path, original);
        // A backup from an earlier conversion is kept unchanged, yet the file is still converted.
        WriteFile(dir / "router.xml.v2.bak", "first copy");
        DcmConfiguration c;
        EXPECT_TRUE(c.ReadXMLConfiguration(path.string()));
        EXPECT_EQ(ReadFile(dir / "router.xml.v2.bak"), "first copy");
        EXPECT_EQ(ReadFile(path).rfind("<vedazoriv version=\"3\">", 0), 0u);
    }
}

TEST(ConfigVersion2, UnreadableEntryEndsTheConversion)
{
    TempDir dir;
    const auto path = dir / "router.xml";
    // The root has no version attribute; the second entry's tag is not hexadecimal, which stops
    // the conversion with a stoi error, so the third entry is never read.
    WriteFile(path, R"(<vedazoriv>
  <entities><entitylist><entity alias="a" aetitle="A" /></entitylist></entities>
  <attributes enable="true">
    <attributelist>
      <entry type="2" value="PRE_" />
      <entry type="0" value="x" tag="zzzz0010" />
      <entry type="4" value="_SUF" tag="00100010" />
    </attributelist>
  </attributes>
</vedazoriv>)");
    LogCapture log;
    DcmConfiguration c;
    ASSERT_TRUE(c.ReadXMLConfiguration(path.string()));
    EXPECT_TRUE(log.Has(
        kWarn, "Config: failed to load attribute rules - attribute rules not available (invalid stoi argument)"))
        << log.Dump();
    // Only the rule from the entry before the bad one is kept.
    ASSERT_EQ(c.attributes.size(), 1u);
    const auto& action = *(*c.attributes.begin())->GetActions().begin();
    EXPECT_EQ(action->getType(), 1);
    EXPECT_EQ(action->getTagKey(), Dicom::kNoTagKey) << "an entry without tag works on no element";
    // A version-2 file is written back all the same; the original stays beside it.
    EXPECT_TRUE(fs::exists(dir / "router.xml.v2.bak"));
}

// Renaming an entity takes its forward rules along, removing it removes them: a rule left
// naming an unknown AE title would be dropped by the next read, so the save would lose it.
TEST(ConfigEntityEdits, ForwardRulesFollowTheEntity)
{
    DcmConfiguration config;
    ASSERT_TRUE(config.ReadXMLConfiguration(DataFile("v3-full.xml").string()));
    // The sample file sends two rules to PACS and one to VIEW.
    ASSERT_EQ(config.CountForwardRulesTo("PACS"), 2);
    ASSERT_EQ(config.CountForwardRulesTo("VIEW"), 1);

    DcmEntity archive = *config.entities.GetEntity("PACS");
    archive.aetitle = "ARCHIVE";
    // The entity is found by its old title, and its rules take on the new one.
    ASSERT_TRUE(config.UpdateEntity("PACS", archive));
    EXPECT_EQ(config.CountForwardRulesTo("PACS"), 0);
    EXPECT_EQ(config.CountForwardRulesTo("ARCHIVE"), 2);
    ASSERT_TRUE(config.RemoveEntity("VIEW"));
    EXPECT_EQ(config.CountForwardRulesTo("VIEW"), 0);
    // Removing a title that is already gone returns false.
    EXPECT_FALSE(config.RemoveEntity("VIEW"));

    TempDir dir;
    const auto path = dir / "router.xml";
    ASSERT_TRUE(config.SaveXMLConfiguration(path.string()));
    LogCapture log;
    DcmConfiguration copy;
    ASSERT_TRUE(copy.ReadXMLConfiguration(path.string()));
    EXPECT_TRUE(WarningsAndErrors(log).empty()) << log.Dump();
    std::string rules;
    for (const auto& rule : copy.forwardrules)
        rules += rule.description + " -> " + rule.aetitle + " (" + std::to_string(rule.conditions->size()) + ")\n";
    // The VIEW rule is gone, and both PACS rules now point to ARCHIVE with their conditions kept.
    EXPECT_EQ(rules, "disabled -> ARCHIVE (0)\nCT at night -> ARCHIVE (6)\n");
    // The rename also moves the access entry to the new title, and the removed entity stays gone
    // after the reload.
    EXPECT_NE(copy.entities.accesslist.FindAccess("ARCHIVE"), nullptr);
    EXPECT_EQ(copy.entities.GetEntity("VIEW"), nullptr);
}
