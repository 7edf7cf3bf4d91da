// The router's association policy without a network: the AE-title and access checks, the
// responding AE title and the presentation-context negotiation on hand-built request parameters.

#include "Dicom/config/DcmConfiguration.h"
#include "support/EntityBuilder.h"
#include "support/LogCapture.h"
#include "router/routing/RouterConfiguration.h"
#include "router/routing/VedAzorivScp.h"

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/assoc.h>

#include <memory>
#include <string>
#include <vector>

using namespace TestSupport;

namespace {

constexpr const char* kLEI = "1.2.840.10008.1.2";
constexpr const char* kLEE = "1.2.840.10008.1.2.1";
constexpr const char* kBEE = "1.2.840.10008.1.2.2";
constexpr const char* kJpegBaseline = "1.2.840.10008.1.2.4.50";
constexpr const char* kJpegLossless = "1.2.840.10008.1.2.4.70";
constexpr const char* kCT = "1.2.840.10008.5.1.4.1.1.2";
constexpr const char* kPrivateSyntax = "1.2.826.0.1.3680043.2.1143.777";

// A router configuration and an SCP that uses it (without Init: no log file, no status block).
class Policy : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The configuration is allocated raw and published through the global theConfiguration
        // below; TearDown clears that global before deleting it, so nothing is left pointing at
        // freed memory.
        config = new DcmConfiguration();
        config->aetitle = "ROUTER";
        config->entities.AddEntity(Entity("MODALITY").Host("127.0.0.1"));
        config->entities.AddEntity(Entity("PACS").Host("127.0.0.1").Syntax(21));
        config->entities.AddEntity(Entity("ARCHIVE").Host("127.0.0.1").Syntax(2));
        // "Archive" differs from "ARCHIVE" only in case and has no access entry, so it shows that
        // title matching is exact: as a called title it is valid, yet service access to it is
        // refused.
        config->entities.AddEntity(Entity("Archive").Host("127.0.0.1"));
        DcmAccess pacs;
        pacs.aetitle = "PACS";
        // With allowall, any known caller may reach PACS; this is why MODALITY to PACS is allowed
        // without PACS listing MODALITY.
        pacs.allowall = true;
        config->entities.accesslist.Add(pacs);
        DcmAccess archive;
        archive.aetitle = "ARCHIVE";
        // ARCHIVE lists only PACS as a caller, so MODALITY to ARCHIVE is refused while PACS to
        // ARCHIVE is allowed.
        archive.AddEntity(Entity("PACS").Host("127.0.0.1"));
        config->entities.accesslist.Add(archive);
        theConfiguration = config;

        scp = std::make_unique<VedAzorivScp>("Quendra", "1", "1");
        // "ROUTER" becomes the SCP's own AE title: a valid called title that needs no access
        // entry, and the fallback responding title.
        scp->SetNetworkParameters("ROUTER", true, 104, false, 2762);
        // Every test then negotiates or checks against the same freshly initialised SCP; this runs
        // once per test, after the configuration is in place.
        scp->InitNegotiationLists();
    }
    void TearDown() override
    {
        // Frees every parameter block made by Request, including those handed to a stack
        // association in the tests.
        for (T_ASC_Parameters* p : parameters)
            ASC_destroyAssociationParameters(&p);
        scp.reset();
        theConfiguration = nullptr;
        delete config;
    }

    // Builds an association request with the given calling and called AE titles and a maximum PDU
    // of 16384, leaving the responding title unset. The block is recorded so TearDown frees it.
    // EXPECT rather than ASSERT is used because the helper returns a value.
    T_ASC_Parameters* Request(const std::string& calling, const std::string& called)
    {
        T_ASC_Parameters* params = nullptr;
        EXPECT_TRUE(ASC_createAssociationParameters(&params, 16384).good());
        ASC_setAPTitles(params, calling.c_str(), called.c_str(), nullptr);
        parameters.push_back(params);
        return params;
    }

    // ASSERT_TRUE inside this void helper only leaves the helper, not the calling test. The string
    // pointers passed in stay valid for the call because `syntaxes` outlives it.
    static void Propose(T_ASC_Parameters* params, int id, const std::string& abstractSyntax,
                        const std::vector<std::string>& syntaxes)
    {
        std::vector<const char*> list;
        for (const auto& s : syntaxes)
            list.push_back(s.c_str());
        ASSERT_TRUE(ASC_addPresentationContext(params, static_cast<T_ASC_PresentationContextID>(id),
                                               abstractSyntax.c_str(), list.data(), static_cast<int>(list.size()))
                        .good());
    }

    // The answer to one context: the accepted transfer syntax, "refused <reason>" or
    // "unanswered" (the toolkit keeps the answers in the request's context list until the
    // acknowledgement is built).
    static std::string Answer(T_ASC_Parameters* params, int id)
    {
        // Contexts are looked up by their proposed ID, not by index. A `refused` number is the
        // toolkit's result reason: the later log lines pair 3 with an unsupported abstract syntax
        // and 4 with no supported transfer syntax.
        for (int i = 0; i < ASC_countPresentationContexts(params); ++i) {
            T_ASC_PresentationContext pc;
            if (ASC_getPresentationContext(params, i, &pc).bad() || pc.presentationContextID != id)
                continue;
            if (pc.resultReason == ASC_P_ACCEPTANCE)
                return pc.acceptedTransferSyntax;
            if (pc.resultReason == ASC_P_NOTYETNEGOTIATED)
                return "unanswered";
            return "refused " + std::to_string(static_cast<int>(pc.resultReason));
        }
        // Returned when no context with that ID was proposed, so a wrong ID fails the comparison
        // instead of matching by accident.
        return "no such context";
    }

    // Wraps the parameters in a zeroed stack association; the association only borrows them. The 7
    // is the number that appears as "SCP-7" in the expected log lines.
    OFCondition Negotiate(T_ASC_Parameters* params)
    {
        T_ASC_Association assoc{};
        assoc.params = params;
        return scp->NegotiatePresentationContexts(7, &assoc);
    }

    DcmConfiguration* config = nullptr;
    std::unique_ptr<VedAzorivScp> scp;
    std::vector<T_ASC_Parameters*> parameters;
};

} // namespace

// Each case states whether the title is accepted as calling and as called. ROUTER may be called
// but cannot call, since it is not an entity. "modality" fails both because case matters, and the
// empty title fails both.
TEST_F(Policy, AETitleChecksAreExactAndCaseSensitive)
{
    struct Case {
        const char* title;
        bool calling, called;
    };
    const Case cases[] = {
        {"MODALITY", true, true}, {"ROUTER", false, true},    {"modality", false, false}, {"Archive", true, true},
        {"ARCHIVE", true, true},  {"STRANGER", false, false}, {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(scp->CheckCallingAETitle(c.title), c.calling);
        EXPECT_EQ(scp->CheckCalledAETitle(c.title), c.called);
    }
    // A null title is answered false rather than matched.
    EXPECT_FALSE(scp->CheckCallingAETitle(nullptr));
    EXPECT_FALSE(scp->CheckCalledAETitle(nullptr));
    // Promiscuous mode has no setting: it is off, and hosting has nothing to check.
    EXPECT_TRUE(scp->CheckHosting());
    EXPECT_FALSE(scp->IsPromiscuous());
}

TEST_F(Policy, ServiceAccessFollowsTheAccessList)
{
    struct Case {
        const char* calling;
        const char* called;
        bool allowed;
    };
    // Every case uses a fresh request from Request; only the titles differ, so the outcome depends
    // on the access list alone.
    const Case cases[] = {
        {"MODALITY", "ROUTER", true},    // the router itself needs no access entry
        {"MODALITY", "PACS", true},      // allow-all entry
        {"PACS", "ARCHIVE", true},       // listed caller
        {"MODALITY", "ARCHIVE", false},  // not listed
        {"PACS", "Archive", false},      // no entry for this (other-case) title
        {"MODALITY", "MODALITY", false}, // no entry
    };
    for (const auto& c : cases)
        EXPECT_EQ(scp->CheckServiceAccess(Request(c.calling, c.called)), c.allowed) << c.calling << " -> " << c.called;
    // Null parameters are refused, not dereferenced.
    EXPECT_FALSE(scp->CheckServiceAccess(nullptr));
}

// The responding title is the called title only when it names an entity exactly. "pacs" and a null
// association both fall back to ROUTER.
TEST_F(Policy, RespondingAETitleIsTheCalledEntitys)
{
    T_ASC_Association assoc{};
    assoc.params = Request("MODALITY", "PACS");
    EXPECT_EQ(scp->GetRespondingAETitle(1, &assoc), "PACS");
    assoc.params = Request("MODALITY", "ROUTER");
    EXPECT_EQ(scp->GetRespondingAETitle(1, &assoc), "ROUTER");
    assoc.params = Request("MODALITY", "pacs");
    EXPECT_EQ(scp->GetRespondingAETitle(1, &assoc), "ROUTER");
    EXPECT_EQ(scp->GetRespondingAETitle(1, nullptr), "ROUTER");
}

TEST_F(Policy, NegotiationTable)
{
    struct Case {
        const char* name;
        const char* called;
        std::string abstractSyntax;
        std::vector<std::string> syntaxes;
        std::string answer;
    };
    // Each case proposes a single context with ID 1 from MODALITY. For example, "preferred second"
    // offers {kLEI, kJpegLossless} to PACS and gets kJpegLossless, even though kLEI comes first in
    // the proposal.
    const std::vector<Case> cases = {
        // Storage: the called entity's preferred syntax (PACS: 21) wins over the caller's order.
        {"preferred second", "PACS", kCT, {kLEI, kJpegLossless}, kJpegLossless},
        {"preferred last", "PACS", kCT, {kLEE, kBEE, kJpegLossless}, kJpegLossless},
        // ARCHIVE prefers Explicit VR LE, not proposed: the first supported proposal.
        {"preferred absent", "ARCHIVE", kCT, {kLEI, kJpegLossless}, kLEI},
        {"private first", "ARCHIVE", kCT, {kPrivateSyntax, kLEI}, kLEI},
        // The router itself has no preferred syntax: an unknown proposal is never taken for one.
        {"router, private first", "ROUTER", kCT, {kPrivateSyntax, kLEI}, kLEI},
        {"router, only private", "ROUTER", kCT, {kPrivateSyntax}, "refused 4"},
        {"part 2 and JPIP only", "ARCHIVE", kCT, {"1.2.840.10008.1.2.4.92", "1.2.840.10008.1.2.4.94"}, "refused 4"},
        {"JPEG 2000", "ARCHIVE", kCT, {"1.2.840.10008.1.2.4.91"}, "1.2.840.10008.1.2.4.91"},
        {"HEVC", "ARCHIVE", kCT, {"1.2.840.10008.1.2.4.108"}, "1.2.840.10008.1.2.4.108"},
        {"private GE", "ARCHIVE", kCT, {"1.2.840.113619.5.2"}, "refused 4"},
        // Verification and queries: Explicit LE before Big Endian before Implicit LE.
        {"echo LEI+LEE", "ROUTER", UID_VerificationSOPClass, {kLEI, kLEE}, kLEE},
        {"echo LEI", "ROUTER", UID_VerificationSOPClass, {kLEI}, kLEI},
        {"echo BEE+LEI", "ROUTER", UID_VerificationSOPClass, {kBEE, kLEI}, kBEE},
        {"echo JPEG", "ROUTER", UID_VerificationSOPClass, {kJpegBaseline}, "refused 4"},
        {"study find", "PACS", UID_FINDStudyRootQueryRetrieveInformationModel, {kLEI}, kLEI},
        {"worklist", "PACS", UID_FINDModalityWorklistInformationModel, {kLEE}, kLEE},
        // No C-GET; non-patient storage classes are no storage here.
        {"study get", "PACS", UID_GETStudyRootQueryRetrieveInformationModel, {kLEI}, "refused 3"},
        {"colour palette", "PACS", "1.2.840.10008.5.1.4.39.1", {kLEI}, "refused 3"},
        {"unknown class", "PACS", "1.2.826.0.1.3680043.2.1143.555", {kLEI}, "refused 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new request per case keeps answers from earlier cases out of this one.
        T_ASC_Parameters* params = Request("MODALITY", c.called);
        Propose(params, 1, c.abstractSyntax, c.syntaxes);
        EXPECT_TRUE(Negotiate(params).good());
        EXPECT_EQ(Answer(params, 1), c.answer);
    }
}

// Five contexts with odd IDs exercise the accept and refuse paths in one negotiation. Only context
// 1 succeeds, which the accepted count of 1 confirms. Each refusal must also leave its own warning
// naming its ID.
TEST_F(Policy, SeveralContextsAreAnsweredInOrderWithTheirWarnings)
{
    LogCapture log;
    T_ASC_Parameters* params = Request("MODALITY", "PACS");
    Propose(params, 1, kCT, {kLEI, kJpegLossless});
    Propose(params, 3, UID_GETStudyRootQueryRetrieveInformationModel, {kLEI});
    Propose(params, 5, UID_VerificationSOPClass, {kJpegBaseline});
    Propose(params, 7, "1.2.826.0.1.3680043.2.1143.555", {kLEI});
    Propose(params, 9, kCT, {"1.2.840.10008.1.2.4.92"});
    ASSERT_TRUE(Negotiate(params).good());
    EXPECT_EQ(Answer(params, 1), kJpegLossless);
    EXPECT_EQ(Answer(params, 3), "refused 3");
    EXPECT_EQ(Answer(params, 5), "refused 4");
    EXPECT_EQ(Answer(params, 7), "refused 3");
    EXPECT_EQ(Answer(params, 9), "refused 4");
    // A refused context must not count as accepted, so exactly one remains.
    EXPECT_EQ(ASC_countAcceptedPresentationContexts(params), 1);

    // On failure the whole captured log is printed to show what was written instead.
    EXPECT_TRUE(log.Has(kDebug, "SCP-7: Preferred syntax for PACS is JPEG Lossless, Non-hierarchical, 1st Order "
                                "Prediction"))
        << log.Dump();
    EXPECT_TRUE(log.Has(kWarn, "SCP-7: Abstract syntax of context ID 3 not supported (refuse context)"));
    EXPECT_TRUE(log.Has(kWarn, "SCP-7: No supported transfer syntax encountered in context ID 5 (refuse context)"));
    EXPECT_TRUE(log.Has(kWarn, "SCP-7: Unknown abstract syntax in context ID 7 not supported (refuse context)"));
    EXPECT_TRUE(log.Has(kWarn, "SCP-7: No supported transfer syntax encountered in context ID 9 (refuse context)"));
}

// With acceptunknownsop set, an unknown class is negotiated like storage rather than refused with
// 3. Context 1 then gets PACS's preferred kJpegLossless. Context 3 offers only a syntax that is
// not supported, so it is refused with 4.
TEST_F(Policy, UnknownClassesAreStorageWhenTheConfigurationAcceptsThem)
{
    config->acceptunknownsop = true;
    LogCapture log;
    T_ASC_Parameters* params = Request("MODALITY", "PACS");
    Propose(params, 1, "1.2.826.0.1.3680043.2.1143.555", {kLEI, kJpegLossless});
    Propose(params, 3, "1.2.826.0.1.3680043.2.1143.556", {"1.2.840.10008.1.2.4.93"});
    ASSERT_TRUE(Negotiate(params).good());
    EXPECT_EQ(Answer(params, 1), kJpegLossless);
    EXPECT_EQ(Answer(params, 3), "refused 4");
    EXPECT_TRUE(log.Has(kWarn, "SCP-7: Unknown abstract syntax encountered in context ID 1 (accept only with "
                               "supported transfer syntax)"))
        << log.Dump();
}

// A request with no contexts negotiates successfully. A zeroed association has null parameters,
// which like a null association yields ASC_NULLKEY.
TEST_F(Policy, NegotiationWithoutContextsOrParameters)
{
    EXPECT_TRUE(Negotiate(Request("MODALITY", "PACS")).good());
    T_ASC_Association empty{};
    EXPECT_EQ(scp->NegotiatePresentationContexts(1, &empty), ASC_NULLKEY);
    EXPECT_EQ(scp->NegotiatePresentationContexts(1, nullptr), ASC_NULLKEY);
}
