// The presentation contexts the forward SCU proposes for a task's SOP-class entries, built
// without a peer; and once on the wire, as storescp sees the request.

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcuid.h>

#include "Dicom/forward/DcmForwardScu.h"
#include "support/EntityBuilder.h"
#include "ForwardTestSupport.h"
#include "support/LogCapture.h"
#include "support/StoreTestSupport.h"
#include "support/TestSupport.h"

using namespace TestSupport;
using Dicom::DcmForwardScu;
using Dicom::DcmForwardSopClasses;
using ForwardTest::ContextText;

namespace {

// std::string copies of the toolkit's UID macros, so that they compare directly with the
// ContextText entries.
const std::string kCT = UID_CTImageStorage;
const std::string kSR = UID_BasicTextSRStorage;
const std::string kRtPlan = UID_RTPlanStorage;
const std::string kLEE = UID_LittleEndianExplicitTransferSyntax;
const std::string kBEE = UID_BigEndianExplicitTransferSyntax;
const std::string kLEI = UID_LittleEndianImplicitTransferSyntax;
const std::string kDeflated = UID_DeflatedExplicitVRLittleEndianTransferSyntax;
const std::string kBaseline = UID_JPEGProcess1TransferSyntax;
const std::string kExtended = UID_JPEGProcess2_4TransferSyntax;
const std::string kLossless = UID_JPEGProcess14SV1TransferSyntax;
const std::string kJ2kLossless = UID_JPEG2000LosslessOnlyTransferSyntax;
const std::string kMpeg2 = UID_MPEG2MainProfileAtMainLevelTransferSyntax;
// The uncompressed fallback in the order each context must propose it.
const std::vector<std::string> kUncompressed = {kLEE, kBEE, kLEI};

// One table row: the SOP-class entries, the preferred syntax and the conversion and deflate
// switches passed to BuildPresentationContextList, and the expected contexts in list order, each
// as an abstract syntax and its proposed transfer syntaxes.
struct ContextCase {
    const char* name;
    std::vector<Dicom::DcmForwardSopClass> entries;
    E_TransferSyntax preferred;
    bool conversion;
    bool deflate;
    std::vector<ContextText> expected;
};

// The third field counts up so that the entries differ and none is dropped as a duplicate, since
// entries are kept once by all three fields.
std::vector<Dicom::DcmForwardSopClass> Repeat(const std::string& sopClass, const std::string& syntax, int count)
{
    std::vector<Dicom::DcmForwardSopClass> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back({sopClass, syntax, i});
    return entries;
}

// count identical contexts, for tables where every entry yields the same one.
std::vector<ContextText> RepeatContexts(const std::string& sopClass, const std::vector<std::string>& syntaxes,
                                        int count)
{
    return std::vector<ContextText>(static_cast<size_t>(count), ContextText{sopClass, syntaxes});
}

std::vector<ContextCase> Cases()
{
    // Some expectations here are worth noting. Lossless CT with Bits Stored 12 gets Extended even
    // when Baseline is preferred, and with Bits Stored 8 it gets Baseline even when Extended is
    // preferred. With conversion off each entry keeps its own syntax, and Little Endian Implicit
    // is added after it except for the Implicit and Baseline entries.
    return {
        {"CT lossless BS 12 and SR, preferred Baseline",
         {{kCT, kLossless, 12}, {kSR, kLEE, 0}},
         EXS_JPEGProcess1,
         true,
         false,
         {{kCT, {kExtended}}, {kCT, kUncompressed}, {kSR, kUncompressed}}},
        {"CT lossless BS 8, preferred Extended",
         {{kCT, kLossless, 8}},
         EXS_JPEGProcess2_4,
         true,
         false,
         {{kCT, {kBaseline}}, {kCT, kUncompressed}}},
        {"second entry of a class already proposing the preferred syntax adds nothing",
         {{kCT, kLEE, 16}, {kCT, kLossless, 16}},
         EXS_JPEG2000LosslessOnly,
         true,
         false,
         {{kCT, {kJ2kLossless}}, {kCT, kUncompressed}}},
        {"Baseline preferred but Extended chosen: the second entry repeats its contexts",
         {{kCT, kLEE, 12}, {kCT, kLossless, 12}},
         EXS_JPEGProcess1,
         true,
         false,
         {{kCT, {kExtended}}, {kCT, kUncompressed}, {kCT, {kExtended}}, {kCT, kUncompressed}}},
        {"conversion off",
         {{kCT, kLEE, 16}, {kCT, kLEI, 16}, {kCT, kBaseline, 8}, {kCT, kJ2kLossless, 16}},
         EXS_JPEGProcess1,
         false,
         true,
         {{kCT, {kLEE, kLEI}}, {kCT, {kLEI}}, {kCT, {kBaseline}}, {kCT, {kJ2kLossless, kLEI}}}},
        {"deflate on, one non-image entry: two contexts",
         {{kRtPlan, kLEE, 0}},
         EXS_LittleEndianExplicit,
         true,
         true,
         {{kRtPlan, {kDeflated}}, {kRtPlan, kUncompressed}}},
        {"deflate on, 65 non-image entries: one context each, deflated first", Repeat(kSR, kLEE, 65),
         EXS_LittleEndianExplicit, true, true, RepeatContexts(kSR, {kDeflated, kLEE, kBEE, kLEI}, 65)},
        {"an image in MPEG2 keeps its own syntax only",
         {{UID_VideoEndoscopicImageStorage, kMpeg2, 8}},
         EXS_JPEGProcess1,
         true,
         false,
         {{UID_VideoEndoscopicImageStorage, {kMpeg2}}}},
        {"65 image entries: one context each, the target first",
         Repeat(kCT, kLEE, 65),
         EXS_JPEGProcess14SV1,
         true,
         false,
         {{kCT, {kLossless, kLEE, kBEE, kLEI}}}},
    };
}

// Parameterised by row index; Cases() is built anew for each lookup.
class ContextTable : public ::testing::TestWithParam<size_t> {};

TEST_P(ContextTable, BuildsTheContextsOfTheEntries)
{
    const ContextCase c = Cases()[GetParam()];
    DcmForwardScu scu("7-1");
    DcmForwardSopClasses entries;
    for (const auto& entry : c.entries)
        entries.Add(entry);
    scu.SetSopClasses(entries);
    DcmPresentationContextList list;
    scu.BuildPresentationContextList(list, c.preferred, c.conversion, c.deflate);
    EXPECT_EQ(c.expected, ForwardTest::Describe(list)) << c.name;
    // Ids are odd and follow the order of the list.
    int expectedId = 1;
    for (const auto& context : list) {
        EXPECT_EQ(expectedId & 0xff, context.GetId()) << c.name;
        expectedId += 2;
    }
}

// One test instance per row of the table.
INSTANTIATE_TEST_SUITE_P(Forward, ContextTable, ::testing::Range<size_t>(0, Cases().size()));

// 130 SR entries with conversion switched off in the destination give one context each, cut to 128
// with a warning. The call with defaults takes its settings from the destination set here.
TEST(ForwardContexts, DestinationSettingsLogsAndTheCutAt128)
{
    DcmForwardScu scu("12-3");
    DcmEntity destination;
    destination.enableconversion = false;
    scu.SetDestination(destination);
    scu.SetSopClasses([] {
        DcmForwardSopClasses entries;
        // The third field differs, so all 130 entries are kept.
        for (int i = 0; i < 130; ++i)
            entries.Add(kSR, kLEE, i);
        return entries;
    }());

    LogCapture log;
    DcmPresentationContextList list;
    scu.BuildPresentationContextList(list);
    EXPECT_EQ(128u, list.size());
    EXPECT_TRUE(log.Has(kTrace, "FORWARD-12-3: Build presentation context list")) << log.Dump();
    EXPECT_TRUE(log.Has(kDebug, "FORWARD-12-3: Conversion disabled by configuration.")) << log.Dump();
    EXPECT_TRUE(log.Has(kWarn, "FORWARD-12-3: Too many presentation contexts (only the first 128 contexts will be "
                               "negotiated)"))
        << log.Dump();
}

// Add reports false only for an entry equal in class, syntax and the number; a difference in any
// one of them adds a new entry.
TEST(ForwardContexts, EntriesAreKeptOnceByAllThreeFields)
{
    DcmForwardSopClasses entries;
    EXPECT_TRUE(entries.Add(kCT, kLEE, 12));
    EXPECT_FALSE(entries.Add(kCT, kLEE, 12));
    EXPECT_TRUE(entries.Add(kCT, kLEE, 16));
    EXPECT_TRUE(entries.Add(kCT, kLEI, 12));
    EXPECT_TRUE(entries.Add(kSR, kLEE, 12));
    EXPECT_EQ(4u, entries.size());
    EXPECT_TRUE(entries.Contains({kCT, kLEI, 12}));
    EXPECT_FALSE(entries.Contains({kCT, kLEI, 8}));
}

TEST(ForwardContexts, SupportedSyntaxesAreTheListedOnes)
{
    // The supported list has a fixed order, with the three uncompressed syntaxes first. The
    // membership test matches whole strings only, so a trailing blank fails.
    DcmForwardScu scu("1-1");
    const auto& supported = scu.GetSupportedTransferSyntaxes();
    ASSERT_EQ(27u, supported.size());
    EXPECT_EQ(kLEE, supported[0]);
    EXPECT_EQ(kBEE, supported[1]);
    EXPECT_EQ(kLEI, supported[2]);
    EXPECT_EQ(kBaseline, supported[3]);
    EXPECT_EQ(std::string(UID_JPEGProcess14SV1TransferSyntax), supported[20]);
    EXPECT_EQ(std::string(UID_JPEG2000TransferSyntax), supported[26]);
    EXPECT_TRUE(scu.IsSupportedTransferSyntax(kDeflated));
    EXPECT_FALSE(scu.IsSupportedTransferSyntax(kMpeg2));
    EXPECT_FALSE(scu.IsSupportedTransferSyntax(std::string("1.2.840.10008.1.2.2.1")));
    EXPECT_FALSE(scu.IsSupportedTransferSyntax(kLEE + " "));
}

// The request on the wire: storescp -d prints the contexts it was offered.
TEST(ForwardContexts, StorescpSeesTheProposedContexts)
{
    // storescp run with -d prints every context it is offered. The entries match the first table
    // row, so the same three contexts, with ids 1, 3 and 5, are expected on the wire.
    StoreScp peer;
    ASSERT_TRUE(peer.Start("SINK", {"-d"}));
    auto configuration = ForwardTest::MakeConfiguration();
    DcmEntity& sink = ForwardTest::AddEntity(*configuration, Entity("SINK").Local(peer.Port()));
    sink.preferredsyntax = EXS_JPEGProcess1;

    DcmForwardScu scu("7-1");
    DcmForwardSopClasses entries;
    entries.Add(kCT, kLossless, 12);
    entries.Add(kSR, kLEE, 0);
    ASSERT_TRUE(
        scu.InitForward(&configuration->codecparams, "SENDER", &sink, "", {}, "", "", "", entries, 16384, 5, 5).good());
    scu.CloseAssociation(EC_Normal);
    // The peer is stopped before its output is read, so the printout is complete.
    peer.Stop();

    const std::string out = peer.Output();
    const auto context1 = out.find("Context ID:        1 (Proposed)");
    const auto context3 = out.find("Context ID:        3 (Proposed)");
    const auto context5 = out.find("Context ID:        5 (Proposed)");
    ASSERT_NE(std::string::npos, context1) << out;
    ASSERT_NE(std::string::npos, context3) << out;
    ASSERT_NE(std::string::npos, context5) << out;
    EXPECT_EQ(std::string::npos, out.find("Context ID:        7 (Proposed)")) << out;
    // Each context's text runs to the next context header; the last has none after it and takes a
    // fixed 600 characters.
    const std::string first = out.substr(context1, context3 - context1);
    const std::string second = out.substr(context3, context5 - context3);
    const std::string third = out.substr(context5, 600);
    EXPECT_NE(std::string::npos, first.find("=CTImageStorage")) << first;
    EXPECT_NE(std::string::npos, first.find("=JPEGExtended:Process2+4")) << first;
    // The lossless CT entry's first context holds Extended alone; the uncompressed syntaxes come
    // only in the second.
    EXPECT_EQ(std::string::npos, first.find("=LittleEndianExplicit")) << first;
    EXPECT_NE(std::string::npos, second.find("=LittleEndianExplicit")) << second;
    EXPECT_NE(std::string::npos, second.find("=BigEndianExplicit")) << second;
    EXPECT_NE(std::string::npos, second.find("=LittleEndianImplicit")) << second;
    EXPECT_NE(std::string::npos, third.find("=BasicTextSRStorage")) << third;
    // The system's own implementation identity, not the toolkit's.
    EXPECT_EQ(std::string::npos, out.find("Their Implementation Version Name: OFFIS_DCMTK")) << out;
}

} // namespace
