// The attribute rule test without widgets: the dataset list's rows (paths, depths, cells), the
// comparison after the configuration's rules ran, Run's checks and loading bad files.

#include <gtest/gtest.h>

#include <algorithm>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include "RuleTestSupport.h"
#include "configurator/core/dialogs/AttributeTestDlgLogic.h"
#include "configurator/core/dialogs/DcmListCtrlLogic.h"
#include "support/EntityBuilder.h"
#include "support/LogCapture.h"

using namespace TestSupport;
using Telvane::AliasChoice;
using Telvane::DcmListModel;
using Telvane::DcmListRow;
using Telvane::RowColour;

namespace {

// Returns the first row whose path matches, or null if there is none.
const DcmListRow* FindPath(const DcmListModel& model, const std::string& path)
{
    for (const DcmListRow& row : model.Rows())
        if (row.path == path)
            return &row;
    return nullptr;
}

// Only depth-0 rows are searched, so a tag that sits only inside sequence items gives -1. The
// result is signed so tests can compare it with -1 and add 1 to it.
long IndexOf(const DcmListModel& model, const DcmTagKey& key)
{
    const auto& rows = model.Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].depth == 0 && rows[i].tagkey == key)
            return static_cast<long>(i);
    return -1;
}

std::string Path(const DcmTagKey& key)
{
    // Wraps the decimal value of (group << 16) | element in slashes. PatientName (0010,0010) gives
    // 0x00100010 = 1048592, so "/1048592/", the form of the model's top-level paths.
    return "/" + std::to_string((key.getGroup() << 16) | key.getElement()) + "/";
}

} // namespace

TEST(DcmListModel, RowsOfSamples)
{
    struct Case {
        const char* sample;
        std::string path;
        std::uint64_t depth;
        const char* tag;
        const char* vr;
        const char* value;
        const char* name;
    };
    // Path segments alternate decimal tag numbers and item indices. "/805961744/0/805961746/" is
    // an element in item 0 of a sequence, at depth 2. Its tag text is indented by two spaces per
    // level of depth.
    const Case cases[] = {
        {"CT_small.dcm", "/524293/", 0, "(0008,0005)", "CS", "ISO_IR 100", "SpecificCharacterSet"},
        {"CT_small.dcm", "/1048592/", 0, "(0010,0010)", "PN", "CompressedSamples^CT1", "PatientName"},
        {"CT_small.dcm", "/4395086/", 0, "(0043,104e)", "??", "10.6006098", "Unknown Tag & Data"},
        {"CT_small.dcm", "/2145386512/", 0, "(7fe0,0010)", "px", "", "PixelData"},
        {"rtplan.dcm", "/805961744/", 0, "(300a,0010)", "SQ", "", "DoseReferenceSequence"},
        {"rtplan.dcm", "/805961744/1/", 1, "  (fffe,e000)", "na", "", "Item"},
        {"rtplan.dcm", "/805961744/0/805961746/", 2, "    (300a,0012)", "IS", "1", "DoseReferenceNumber"},
        {"rtplan.dcm", "/805961744/1/805961746/", 2, "    (300a,0012)", "IS", "2", "DoseReferenceNumber"},
        {"nested_priv_SQ.dcm", "/65537/0/65537/0/", 3, "      (fffe,e000)", "na", "", "Item"},
        {"nested_priv_SQ.dcm", "/65537/0/65537/0/65537/", 4, "        (0001,0001)", "??", "", "Unknown Tag & Data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + " " + c.path);
        // In every case the value shown equals the stored value and the row is black: a dataset
        // that has only been shown has had no comparison yet.
        auto file = LoadSample(c.sample);
        DcmListModel model;
        model.ShowDataset(file->getDataset());
        const DcmListRow* row = FindPath(model, c.path);
        EXPECT_NE(row, nullptr);
        // EXPECT_NE does not stop the test, so a missing row is skipped here rather than
        // dereferenced.
        if (row == nullptr)
            continue;
        EXPECT_EQ(row->depth, c.depth);
        EXPECT_EQ(row->tagText, c.tag);
        EXPECT_EQ(row->vr, c.vr);
        EXPECT_EQ(row->shownValue, c.value);
        EXPECT_EQ(row->value, c.value);
        EXPECT_EQ(row->name, c.name);
        EXPECT_EQ(row->colour, RowColour::Black);
    }

    // The top-level rows follow the dataset: one per element, in its order.
    auto file = LoadSample("CT_small.dcm");
    DcmDataset* dataset = file->getDataset();
    DcmListModel model;
    model.ShowDataset(dataset);
    std::vector<DcmTagKey> top;
    for (const DcmListRow& row : model.Rows())
        if (row.depth == 0)
            top.push_back(row.tagkey);
    // The depth-0 rows must match the dataset element for element, both in count and in order.
    ASSERT_EQ(top.size(), dataset->card());
    for (unsigned long i = 0; i < dataset->card(); ++i)
        EXPECT_EQ(top[i], dataset->getElement(i)->getTag()) << i;

    // A new dataset replaces every row.
    model.ShowDataset(LoadSample("rtplan.dcm")->getDataset());
    EXPECT_EQ(FindPath(model, "/1048592/")->value, "Last^First^mid^pre");
    // The private tag from CT_small is gone, so no row survives from the first dataset.
    EXPECT_EQ(FindPath(model, "/4395086/"), nullptr);
}

TEST(DcmListModel, ValuesThatAreNotUtf8ShowEmptyAndKeepTheRowsApart)
{
    // The writer puts Latin-1 out as it is stored; a byte like 0xE9 before "</element>" must not
    // swallow the markup and nest the rows after it.
    DcmDataset dataset;
    dataset.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 100");
    dataset.putAndInsertString(DCM_PatientName, "Buc^J\xE9r\xF4me");
    dataset.putAndInsertString(DCM_PatientID, "ID\xE9");
    dataset.putAndInsertString(DCM_PatientSex, "M\xC3");
    dataset.putAndInsertString(DCM_StudyID, "caf\xC3\xA9");
    DcmListModel model;
    // DCMTK keeps the elements in tag order, so the rows are SpecificCharacterSet, PatientName,
    // PatientID, PatientSex, then StudyID.
    model.ShowDataset(&dataset);

    ASSERT_EQ(model.Rows().size(), 5u);
    for (const DcmListRow& row : model.Rows())
        EXPECT_EQ(row.depth, 0u) << row.path;
    EXPECT_EQ(model.Rows()[1].path, Path(DCM_PatientName));
    // The Latin-1 values and the cut-off UTF-8 lead byte "M\xC3" show empty, while valid UTF-8
    // shows as it is. All five rows stay at depth 0.
    EXPECT_EQ(model.Rows()[1].shownValue, "");
    EXPECT_EQ(model.Rows()[2].shownValue, "");
    EXPECT_EQ(model.Rows()[3].shownValue, "");
    EXPECT_EQ(model.Rows()[4].shownValue, "caf\xC3\xA9");
}

struct RuleTest : testing::Test {
    // Reads the rules into a configuration in the temporary directory, then shows the file. An
    // ASSERT inside a void helper returns only from the helper, not from the test.
    void Use(const std::string& rules, const std::string& file = {})
    {
        ASSERT_TRUE(RuleTestSupport::ReadConfiguration(config, dir, rules));
        Show(file);
    }

    void Show(const std::string& file = {})
    {
        // With no file given, CT_small.dcm is shown; an empty string back from the loader means it
        // loaded.
        path = file.empty() ? SamplePath("CT_small.dcm").string() : file;
        ASSERT_EQ(Telvane::LoadTestDataset(path, [&](DcmDataset* d) { model.ShowDataset(d); }), "");
    }

    std::string Run(int sender = 1, int receiver = 0)
    {
        // Sender and receiver are indexes into the aliases sorted by SortedAliases; at() throws if
        // an index is out of range. The AE title is left empty, so the entity is looked up by its
        // name, and the processed dataset is passed to CompareDataset.
        const auto aliases = Telvane::SortedAliases(config.entities);
        return Telvane::RunAttributeTest(&config, {sender, aliases.at(sender), ""},
                                         {receiver, aliases.at(receiver), ""}, path,
                                         [&](DcmDataset* d) { model.CompareDataset(d); });
    }

    // The rows of one colour, by their tags at the top level.
    std::vector<DcmTagKey> Rows(RowColour colour) const
    {
        // Rows at every depth are collected, not just the top level. That is why deleting
        // PatientID yields three grey rows.
        std::vector<DcmTagKey> keys;
        for (const DcmListRow& row : model.Rows())
            if (row.colour == colour)
                keys.push_back(row.tagkey);
        return keys;
    }

    TempDir dir;
    DcmConfiguration config;
    std::string path;
    DcmListModel model;
};

TEST_F(RuleTest, ChangedRowTurnsRedWithTheNewValue)
{
    Use(RuleTestSupport::kRename);
    ASSERT_EQ(Run(), "");
    EXPECT_EQ(Rows(RowColour::Red), std::vector<DcmTagKey>{DCM_PatientName});
    EXPECT_TRUE(Rows(RowColour::Grey).empty());
    const DcmListRow& name = model.Rows()[IndexOf(model, DCM_PatientName)];
    // A red row shows the new value, while value keeps the one first shown.
    EXPECT_EQ(name.shownValue, "ANON^PATIENT");
    EXPECT_EQ(name.value, "CompressedSamples^CT1");

    // The rule holds only for CT_AE sending to PACS_AE: the other way round nothing changes.
    Show();
    ASSERT_EQ(Run(0, 1), "");
    EXPECT_EQ(Rows(RowColour::Black).size(), model.Rows().size());
}

TEST_F(RuleTest, DeletedRowStaysGreyWithItsOldValue)
{
    // The rule deletes (0010,0020) everywhere: at the top and in the items of
    // OtherPatientIDsSequence.
    Use(RuleTestSupport::kDeleteId);
    ASSERT_EQ(Run(), "");
    EXPECT_EQ(Rows(RowColour::Grey), std::vector<DcmTagKey>(3, DCM_PatientID));
    // A grey row still shows its old value.
    EXPECT_EQ(model.Rows()[IndexOf(model, DCM_PatientID)].shownValue, "1CT1");
    EXPECT_TRUE(Rows(RowColour::Red).empty());
}

TEST_F(RuleTest, NestedRowsAreMatchedByTheirPaths)
{
    // Delete reaches into every item: the items stay black, the elements in them turn grey.
    Use(R"(<attribute name="n"><actionlist><action type="5" tagkey="300a0012"/></actionlist></attribute>)",
        SamplePath("rtplan.dcm").string());
    ASSERT_EQ(Run(), "");
    // The items keep their black colour, while elements with the deleted tag inside them turn
    // grey. This holds in both items, each matched by its full path.
    EXPECT_EQ(FindPath(model, "/805961744/0/")->colour, RowColour::Black);
    EXPECT_EQ(FindPath(model, "/805961744/0/805961746/")->colour, RowColour::Grey);
    EXPECT_EQ(FindPath(model, "/805961744/1/805961746/")->colour, RowColour::Grey);
    EXPECT_EQ(FindPath(model, "/805961744/1/805961748/")->colour, RowColour::Black);
    EXPECT_TRUE(Rows(RowColour::Red).empty());
}

TEST_F(RuleTest, AddedRowsAreInsertedByTheirPathsAsText)
{
    const auto file = RuleTestSupport::SampleWithout(dir, "fixture.dcm", {DCM_AccessionNumber, DCM_StudyInstanceUID});
    ASSERT_FALSE(file.empty());
    Use(std::string(RuleTestSupport::kAddAccession) + RuleTestSupport::kAddStudyUid, file.string());
    ASSERT_EQ(IndexOf(model, DCM_AccessionNumber), -1);
    const size_t shown = model.Rows().size();

    ASSERT_EQ(Run(), "");
    // Exactly the two tags removed from the fixture come back, as two new rows.
    ASSERT_EQ(model.Rows().size(), shown + 2);
    // (0008,0050) lands between (0008,0020) and (0008,0060), right before the latter.
    const long accession = IndexOf(model, DCM_AccessionNumber);
    EXPECT_LT(IndexOf(model, DCM_StudyDate), accession);
    EXPECT_EQ(IndexOf(model, DCM_Modality), accession + 1);
    EXPECT_EQ(model.Rows()[accession].shownValue, "ACC42");
    EXPECT_EQ(model.Rows()[accession].tagText, "(0008,0050)");
    // "/2097165/" sorts before "/524293/", so (0020,000d) goes to the very top.
    EXPECT_EQ(IndexOf(model, DCM_StudyInstanceUID), 0);
    EXPECT_EQ(Rows(RowColour::Red), (std::vector<DcmTagKey>{DCM_StudyInstanceUID, DCM_AccessionNumber}));
}

TEST_F(RuleTest, SecondRunComparesWithTheValuesFirstShown)
{
    const auto file = RuleTestSupport::SampleWithout(dir, "fixture.dcm", {DCM_AccessionNumber});
    Use(std::string(RuleTestSupport::kRename) + RuleTestSupport::kAddAccession, file.string());
    // The second run starts from the original file again but compares with the model as the first
    // run left it.
    ASSERT_EQ(Run(), "");
    ASSERT_EQ(Run(), "");
    // PatientName stays red, so the comparison is still against the value first shown. The
    // accession added by the first run is matched by its path, stays black and is not added twice.
    EXPECT_EQ(Rows(RowColour::Red), std::vector<DcmTagKey>{DCM_PatientName});
    const long accession = IndexOf(model, DCM_AccessionNumber);
    ASSERT_GE(accession, 0);
    EXPECT_EQ(model.Rows()[accession].colour, RowColour::Black);
    EXPECT_EQ(std::count_if(model.Rows().begin(), model.Rows().end(),
                            [](const DcmListRow& r) { return r.tagkey == DCM_AccessionNumber; }),
              1);
}

TEST_F(RuleTest, HostilePatternIsLoggedAndTheTestGoesOn)
{
    Use(std::string(RuleTestSupport::kHostileRegex) + RuleTestSupport::kRename);
    LogCapture log;
    // Run still succeeds. The regular expression error is logged as a warning, and the rename rule
    // after the hostile pattern still turns PatientName red.
    ASSERT_EQ(Run(), "");
    EXPECT_TRUE(log.Contains(kWarn, "Regular expression error (")) << log.Dump();
    EXPECT_EQ(Rows(RowColour::Red), std::vector<DcmTagKey>{DCM_PatientName});
    EXPECT_TRUE(Rows(RowColour::Grey).empty());
}

TEST(AttributeTestRun, ChecksInOrder)
{
    TempDir dir;
    DcmConfiguration config;
    ASSERT_TRUE(RuleTestSupport::ReadConfiguration(config, dir, RuleTestSupport::kRename));
    const auto aliases = Telvane::SortedAliases(config.entities);
    // Sorting puts "archive" at index 0 and "CT scanner" at 1, matching the indexes of the two
    // choices below.
    ASSERT_EQ(aliases, (std::vector<std::string>{"archive", "CT scanner"}));
    WriteFile(dir / "notes.txt", "not a DICOM file\n");
    const std::string sample = SamplePath("CT_small.dcm").string();
    const AliasChoice ct{1, "CT scanner", ""};
    const AliasChoice archive{0, "archive", ""};

    struct Case {
        const char* name;
        bool withConfiguration;
        AliasChoice sender;
        AliasChoice receiver;
        std::string path;
        std::string message;
    };
    // The cases fail in the order the checks run: configuration, both choices, different entities,
    // a file path, opening the file, then finding the entity. "alias vanished" gets past the file
    // and fails only on the lookup of "radiology".
    const Case cases[] = {
        {"no configuration", false, ct, archive, sample, "Can't access the configuration information (test failed)."},
        {"no sender", true, {}, archive, sample, "Please, select a sender and a receiver."},
        {"no receiver", true, ct, {}, sample, "Please, select a sender and a receiver."},
        {"same modality twice", true, ct, ct, sample, "Please, sender and a receiver have to be different."},
        {"no file", true, ct, archive, "", "Please, select a DICOM dataset file."},
        {"missing file", true, ct, archive, (dir / "gone.dcm").string(),
         "Failed to open dataset for test (test failed):\n\nNo such file or directory"},
        {"not DICOM", true, ct, archive, (dir / "notes.txt").string(),
         "Failed to open dataset for test (test failed):\n\nI/O suspension or premature end of stream"},
        {"alias vanished",
         true,
         ct,
         {0, "radiology", ""},
         sample,
         "Failed to retreive entity information (test failed)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool compared = false;
        EXPECT_EQ(Telvane::RunAttributeTest(c.withConfiguration ? &config : nullptr, c.sender, c.receiver, c.path,
                                            [&](DcmDataset*) { compared = true; }),
                  c.message);
        // In every case the comparison callback must not run.
        EXPECT_FALSE(compared);
    }

    // An entry carries its entity's AE title: that finds the entity, whatever the name says
    // (two entities may share one).
    const AliasChoice byTitle{0, "radiology", config.entities.GetEntityByAlias("archive")->aetitle};
    bool compared = false;
    EXPECT_EQ(Telvane::RunAttributeTest(&config, ct, byTitle, sample, [&](DcmDataset*) { compared = true; }), "");
    EXPECT_TRUE(compared);

    // An exception on the way ends in the box of its own.
    EXPECT_EQ(Telvane::RunAttributeTest(&config, ct, archive, sample,
                                        [](DcmDataset*) { throw std::runtime_error("list broke"); }),
              "Failed to test rules:\n\nlist broke");
    EXPECT_EQ(Telvane::RunAttributeTest(&config, ct, archive, sample, [](DcmDataset*) { throw 42; }),
              "Failed to test rules:\n\nUnknown exception");
}

TEST(AttributeTestLoad, BrokenFilesGiveTheReasonOrTheirReadablePart)
{
    struct Case {
        const char* sample;
        const char* message; // empty: shown
    };
    // The truncated files and the file without meta information fail with their stream error.
    // badVR.dcm and nested_priv_SQ.dcm load and are shown.
    const Case cases[] = {
        {"MR_truncated.dcm", "Failed to load dataset:\n\nI/O suspension or premature end of stream"},
        {"no_meta.dcm", "Failed to load dataset:\n\nI/O suspension or premature end of stream"},
        {"rtplan_truncated.dcm", "Failed to load dataset:\n\nInvalid stream"},
        {"badVR.dcm", ""},
        {"nested_priv_SQ.dcm", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        DcmListModel model;
        EXPECT_EQ(Telvane::LoadTestDataset(SamplePath(c.sample).string(), [&](DcmDataset* d) { model.ShowDataset(d); }),
                  c.message);
        // A non-empty message must leave the model with no rows, and an empty one must fill it.
        EXPECT_EQ(model.Rows().empty(), *c.message != '\0');
    }
}

TEST(AttributeTestLoad, AliasesSortWithoutRegardToCase)
{
    DcmEntities entities;
    for (const char* alias : {"mr", "CT", "Archive", "ct", "b"})
        entities.AddEntity(Entity(std::string("AE_") + alias).Alias(alias));
    // The sort ignores case. "CT" and "ct" compare equal that way, and the test expects "CT"
    // first. SortedEntities must give the entities in the same order, checked here through their
    // AE titles.
    EXPECT_EQ(Telvane::SortedAliases(entities), (std::vector<std::string>{"Archive", "b", "CT", "ct", "mr"}));
    std::vector<std::string> titles;
    for (const DcmEntity* entity : Telvane::SortedEntities(entities))
        titles.push_back(entity->aetitle);
    EXPECT_EQ(titles, (std::vector<std::string>{"AE_Archive", "AE_b", "AE_CT", "AE_ct", "AE_mr"}));
}
