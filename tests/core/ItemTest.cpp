// Resolving and creating sequence items (Dicom::getItem, Dicom::findOrCreateSequenceItem).

#include "Dicom/core/DcmUtils.h"

#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcerror.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <gtest/gtest.h>

namespace {

const DcmTagKey kSeq = DCM_ReferencedStudySequence;    // (0008,1110)
const DcmTagKey kOther = DCM_ReferencedSeriesSequence; // (0008,1115)

// A dataset whose sequence kSeq holds one item per marker; each item carries its marker in
// Code Value (0008,0100).
DcmDataset WithSequence(const std::vector<std::string>& markers, const DcmTagKey& key = kSeq)
{
    DcmDataset dataset;
    for (const auto& marker : markers) {
        DcmItem* item = nullptr;
        EXPECT_TRUE(dataset.findOrCreateSequenceItem(key, item, -2).good());
        item->putAndInsertString(DCM_CodeValue, marker.c_str());
    }
    return dataset;
}

std::string Marker(DcmItem* item)
{
    OFString value;
    if (item == nullptr)
        return "null";
    if (item->findAndGetOFString(DCM_CodeValue, value).bad())
        return "new";
    return value.c_str();
}

// The markers of the top-level sequence's items in order, "new" for items without one.
std::string Markers(DcmItem& dataset, const DcmTagKey& key = kSeq)
{
    DcmSequenceOfItems* sequence = nullptr;
    if (dataset.findAndGetSequence(key, sequence).bad())
        return "no sequence";
    std::string text;
    for (unsigned long i = 0; i < sequence->card(); ++i)
        text += (i ? "," : "") + Marker(sequence->getItem(i));
    return text;
}

TEST(GetItem, NoSequenceKeyGivesTheItemItself)
{
    DcmDataset dataset;
    DcmItem* out = reinterpret_cast<DcmItem*>(1);
    EXPECT_TRUE(Dicom::getItem(out, &dataset, Dicom::kNoTagKey, 5, false).good());
    EXPECT_EQ(out, &dataset);
}

struct ItemCase {
    std::vector<std::string> existing; // items of kSeq before; empty + noSequence: absent
    bool noSequence;
    int itemNumber;
    bool create;
    const char* status; // expected condition text
    const char* found;  // marker of the returned item
    const char* after;  // markers of the sequence afterwards
};

TEST(GetItem, Table)
{
    const ItemCase cases[] = {
        // existing items are found by their 1-based number, with or without create
        {{"A", "B"}, false, 1, false, "Normal", "A", "A,B"},
        {{"A", "B"}, false, 2, true, "Normal", "B", "A,B"},
        // a number beyond the end without create
        {{"A", "B"}, false, 3, false, "Illegal parameter", "null", "A,B"},
        {{"A", "B"}, false, -2, false, "Illegal parameter", "null", "A,B"},
        {{"A", "B"}, false, 0, false, "Illegal parameter", "null", "A,B"},
        // an absent sequence without create gives the search's condition
        {{}, true, 1, false, "Tag not found", "null", "no sequence"},
        // an absent sequence with create is made at the top level with the new item
        {{}, true, 1, true, "Normal", "new", "new"},
        {{}, true, -1, true, "Normal", "new", "new"},
        {{}, true, 3, true, "Normal", "new", "new,new,new"},
        // the third item of a one-item sequence: one empty item, then the new third
        {{"A"}, false, 3, true, "Normal", "new", "A,new,new"},
        {{"A", "B"}, false, 5, true, "Normal", "new", "A,B,new,new,new"},
        // -2 always appends
        {{"A", "B"}, false, -2, true, "Normal", "new", "A,B,new"},
        {{"A", "B"}, false, -7, true, "Normal", "new", "A,B,new"},
        // -1 and 0 insert before the last item (the toolkit would put it first)
        {{"A", "B", "C"}, false, -1, true, "Normal", "new", "A,B,new,C"},
        {{"A", "B"}, false, 0, true, "Normal", "new", "A,new,B"},
        {{"A"}, false, 0, true, "Normal", "new", "new,A"},
        // an empty sequence element: -1 appends
        {{}, false, -1, true, "Normal", "new", "new"},
    };
    for (const auto& c : cases) {
        DcmDataset dataset = WithSequence(c.existing);
        if (!c.noSequence && c.existing.empty())
            dataset.insertEmptyElement(kSeq);
        DcmItem* out = nullptr;
        const OFCondition status = Dicom::getItem(out, &dataset, kSeq, c.itemNumber, c.create);
        const std::string where =
            "item " + std::to_string(c.itemNumber) + " create " + std::to_string(c.create) + " on " + Markers(dataset);
        EXPECT_STREQ(status.text(), c.status) << where;
        EXPECT_EQ(Marker(out), c.found) << where;
        EXPECT_EQ(Markers(dataset), c.after) << where;
        if (out != nullptr && std::string(c.found) == "new") {
            // the returned item is the one that sits in the sequence
            out->putAndInsertString(DCM_CodeValue, "X");
            EXPECT_NE(Markers(dataset).find('X'), std::string::npos) << where;
        }
    }
}

TEST(GetItem, ElementThatIsNotASequenceFails)
{
    DcmDataset dataset;
    dataset.putAndInsertString(DCM_PatientName, "DOE");
    DcmItem* out = nullptr;
    for (const bool create : {false, true}) {
        SCOPED_TRACE(create ? "create" : "look up");
        const OFCondition status = Dicom::getItem(out, &dataset, DCM_PatientName, 1, create);
        EXPECT_TRUE(status.bad());
        EXPECT_EQ(out, nullptr);
    }
}

TEST(GetItem, NestedSequenceIsFoundButNewItemsGoToTheTopLevel)
{
    // kOther sits only inside item 1 of kSeq.
    DcmDataset dataset = WithSequence({"A"});
    DcmItem* outer = nullptr;
    ASSERT_TRUE(dataset.findAndGetSequenceItem(kSeq, outer, 0).good());
    DcmItem* inner = nullptr;
    ASSERT_TRUE(outer->findOrCreateSequenceItem(kOther, inner, -2).good());
    inner->putAndInsertString(DCM_CodeValue, "N");

    DcmItem* out = nullptr;
    ASSERT_TRUE(Dicom::getItem(out, &dataset, kOther, 1, false).good());
    EXPECT_EQ(out, inner);

    // Beyond the nested sequence's end: the new item goes into a new top-level sequence.
    ASSERT_TRUE(Dicom::getItem(out, &dataset, kOther, 2, true).good());
    EXPECT_EQ(Markers(dataset, kOther), "new,new");
    EXPECT_EQ(Markers(*outer, kOther), "N");

    // Without nested search the nested sequence is not seen.
    DcmDataset other = WithSequence({"A"});
    DcmItem* otherOuter = nullptr;
    other.findAndGetSequenceItem(kSeq, otherOuter, 0);
    otherOuter->findOrCreateSequenceItem(kOther, inner, -2);
    EXPECT_EQ(Dicom::findOrCreateSequenceItem(out, &other, kOther, 0, false, false), EC_TagNotFound);
}

TEST(FindOrCreateSequenceItem, BadArguments)
{
    DcmDataset dataset = WithSequence({"A"});
    DcmItem* out = &dataset;
    EXPECT_EQ(Dicom::findOrCreateSequenceItem(out, nullptr, kSeq, 0, true, true), EC_IllegalParameter);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Dicom::findOrCreateSequenceItem(out, &dataset, Dicom::kNoTagKey, 0, true, true), EC_IllegalParameter);
}

} // namespace
