// Pseudonymisation of received datasets and of C-FIND requests.

#include "Dicom/scu/DcmPseudo.h"
#include "support/LogCapture.h"
#include "support/StoreTestSupport.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <gtest/gtest.h>

using namespace StoreTest;
using namespace TestSupport;

namespace {

struct Values {
    const char* name; // null: element absent
    const char* id;
    const char* accession;
};

// Builds a top-level dataset with the chosen identifiers plus Other Patient Names and Patient
// Comments, two elements that every case expects pseudonymisation to remove.
DcmDataset MakeDataset(const Values& v)
{
    DcmDataset dataset;
    if (v.name)
        dataset.putAndInsertString(DCM_PatientName, v.name);
    if (v.id)
        dataset.putAndInsertString(DCM_PatientID, v.id);
    if (v.accession)
        dataset.putAndInsertString(DCM_AccessionNumber, v.accession);
    dataset.putAndInsertString(DCM_OtherPatientNames, "DOE^J");
    dataset.putAndInsertString(DCM_PatientComments, "Called John");
    return dataset;
}

} // namespace

TEST(Pseudo, DatasetCases)
{
    // Each case gives the identifiers going in, the Patient's Name expected afterwards, whether
    // the call succeeds, and the log records expected after the leading trace record.
    struct Case {
        const char* what;
        Values in;
        const char* nameAfter;
        bool good;
        std::vector<std::pair<int, std::string>> lines; // besides the TRACE line
    } cases[] = {
        {"name and id", {"DOE^JOHN", "12345", "A77"}, "12345", true, {}},
        {"accession instead of a missing id",
         {"DOE^JOHN", nullptr, "A77"},
         "A77",
         true,
         {{kWarn, "PSEUDO-4: No patient ID in dataset (DICOM violation)"}}},
        {"an empty id is used as it is", {"DOE^JOHN", "", "A77"}, "", true, {}},
        {"missing name is added",
         {nullptr, "12345", nullptr},
         "12345",
         true,
         {{kWarn, "PSEUDO-4: No patient name in dataset (ignore for now)"}}},
        {"neither id nor accession: the name is emptied",
         {"DOE^JOHN", nullptr, nullptr},
         "",
         false,
         {{kWarn, "PSEUDO-4: No patient ID in dataset (DICOM violation)"},
          {kError, "PSEUDO-4: No patient ID and no accession number in dataset (pseudonymizing aborted)"}}},
    };
    // Traced through the cases, the name takes the Patient ID whenever one exists, even an empty
    // one. With no ID it takes the Accession Number ("A77"). With neither, the name is emptied and
    // the call returns EC_TagNotFound.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DcmDataset dataset = MakeDataset(c.in);
        // The capture starts after the dataset is built, so only records logged by the
        // pseudonymiser are compared.
        LogCapture capture;
        const OFCondition result = DcmPseudo(4).PseudonymizeDataset(dataset);
        if (c.good)
            EXPECT_TRUE(result.good()) << result.text();
        else
            EXPECT_TRUE(result == EC_TagNotFound) << result.text();
        // Even in the failing case the name element stays in the dataset, just with no value.
        EXPECT_TRUE(dataset.tagExists(DCM_PatientName));
        EXPECT_EQ(Text(dataset, DCM_PatientName), c.nameAfter);
        // The Patient ID is neither changed nor added: an absent ID stays absent, which Text reads
        // as an empty string.
        EXPECT_EQ(Text(dataset, DCM_PatientID), c.in.id ? c.in.id : "");
        EXPECT_FALSE(dataset.tagExists(DCM_OtherPatientNames));
        EXPECT_FALSE(dataset.tagExists(DCM_PatientComments));

        std::vector<std::pair<int, std::string>> lines;
        for (const auto& record : capture.Records())
            lines.emplace_back(record.level, record.message);
        // Comparing the whole list checks the order and that nothing extra was logged. The trace
        // record must come first.
        auto expected = c.lines;
        expected.insert(expected.begin(), {kTrace, "PSEUDO-4: Anonymize dataset"});
        EXPECT_EQ(lines, expected) << capture.Dump();
    }
}

TEST(Pseudo, OnlyTheTopLevelIsCleaned)
{
    DcmDataset dataset = MakeDataset({"DOE^JOHN", "12345", nullptr});
    DcmItem* item = nullptr;
    // Index -2 appends a new item to the sequence, creating the sequence if it does not exist.
    ASSERT_TRUE(dataset.findOrCreateSequenceItem(DCM_ReferencedPatientSequence, item, -2).good());
    item->putAndInsertString(DCM_OtherPatientNames, "NESTED^NAME");
    ASSERT_TRUE(DcmPseudo(1).PseudonymizeDataset(dataset).good());
    // The shallow lookup shows the element is gone from the top level.
    EXPECT_FALSE(dataset.tagExists(DCM_OtherPatientNames));
    // The deep search (second argument true) still finds the nested element with its value, so
    // items inside sequences are left as they were.
    EXPECT_TRUE(dataset.tagExistsWithValue(DCM_OtherPatientNames, OFTrue));
}

TEST(Pseudo, SampleFileKeepsEverythingElse)
{
    auto file = LoadSample("CT_small.dcm");
    // The copy is taken before pseudonymising, so it keeps the original Patient's Name for
    // restoring and comparing.
    DcmDataset original(*file->getDataset());
    DcmDataset& dataset = *file->getDataset();
    ASSERT_TRUE(DcmPseudo(1).PseudonymizeDataset(dataset).good());
    // The sample has a Patient ID, so the name takes that value.
    EXPECT_EQ(Text(dataset, DCM_PatientName), Text(dataset, DCM_PatientID));
    // Put the original name back: then nothing else differs.
    dataset.putAndInsertString(DCM_PatientName, Text(original, DCM_PatientName).c_str());
    // Equal counts, plus equal tags and values at every index, show that pseudonymising removed or
    // changed nothing else in the sample.
    EXPECT_EQ(dataset.card(), original.card());
    for (unsigned long i = 0; i < original.card(); ++i) {
        DcmElement* a = original.getElement(i);
        DcmElement* b = dataset.getElement(i);
        ASSERT_EQ(a->getTag(), b->getTag());
        EXPECT_EQ(a->compare(*b), 0) << a->getTag().toString();
    }
}

TEST(Pseudo, FindRequests)
{
    // Each case adds one key to a STUDY-level request that already carries Patient's Name
    // "SMITH*". Refused means the call must return EC_SearchForAllNotAllowed and log the
    // rejection.
    struct Case {
        const char* what;
        DcmTagKey key;
        const char* value;
        bool searchForAll;
        bool refused;
    } cases[] = {
        {"wildcard patient name only", DCM_PatientName, "SMITH*", false, false},
        {"study date pattern", DCM_StudyDate, "2019*", false, true},
        {"patient id pattern", DCM_PatientID, "12?45", false, true},
        {"wildcard inside an accession number", DCM_AccessionNumber, "CT*", false, true},
        {"series uid pattern", DCM_SeriesInstanceUID, "1.2.*", false, true},
        {"only the first value is tested", DCM_StudyInstanceUID, "1.2.3\\1.2.*", false, false},
        {"empty key", DCM_StudyDate, "", false, false},
        {"search for all allowed", DCM_StudyDate, "2019*", true, false},
        {"search for all allowed, id", DCM_PatientID, "12?45", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DcmDataset request;
        request.putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
        request.putAndInsertString(DCM_PatientName, "SMITH*");
        // Traced through the cases, a wildcard ('*' or '?') in Study Date, Patient ID, Accession
        // Number or Series Instance UID is refused unless search for all is enabled. The wildcard
        // name "SMITH*" alone is not refused. Only the first value of a multi-valued key is
        // examined, and an empty key passes.
        request.putAndInsertString(c.key, c.value);
        LogCapture capture;
        const OFCondition result = DcmPseudo(9).PseudonymizeFindRequest(request, c.searchForAll);
        // In every case, refused or not, the name stays in the request with an empty value.
        EXPECT_TRUE(request.tagExists(DCM_PatientName));
        EXPECT_EQ(Text(request, DCM_PatientName), "");
        EXPECT_TRUE(capture.Has(kTrace, std::string("PSEUDO-9: Anonymize C-FIND request data (search for all is ") +
                                            (c.searchForAll ? "enabled)" : "not enabled)")));
        if (c.refused) {
            // IsCondition is used instead of ==. The last test shows how it tells this condition
            // apart from the toolkit's.
            EXPECT_TRUE(IsCondition(result, EC_SearchForAllNotAllowed)) << result.text();
            EXPECT_TRUE(capture.Has(
                kWarn,
                "PSEUDO-9: C-FIND request contains wildcards - reject search (search not allowed by configuration)"));
        } else {
            EXPECT_TRUE(result.good()) << result.text();
        }
    }

    // A request without Patient's Name does not get one.
    DcmDataset request;
    // The request has only a Patient ID. The call succeeds and no empty Patient's Name is
    // inserted.
    request.putAndInsertString(DCM_PatientID, "123");
    EXPECT_TRUE(DcmPseudo(9).PseudonymizeFindRequest(request, false).good());
    EXPECT_FALSE(request.tagExists(DCM_PatientName));
}

TEST(Pseudo, OwnConditionsAreToldApartFromTheToolkitsByText)
{
    // A condition built from EC_SearchForAllNotAllowed matches it. A toolkit condition does not
    // match it, and EC_IllegalParameter does not match EC_FailedBindToPort.
    EXPECT_TRUE(IsCondition(OFCondition(EC_SearchForAllNotAllowed), EC_SearchForAllNotAllowed));
    EXPECT_FALSE(IsCondition(EC_MemoryExhausted, EC_SearchForAllNotAllowed));
    EXPECT_FALSE(IsCondition(EC_IllegalParameter, EC_FailedBindToPort));
}
