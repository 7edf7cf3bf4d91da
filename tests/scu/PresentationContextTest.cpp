// Presentation contexts and lists, offline against the toolkit's association parameters.

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/cond.h>
#include <dcmtk/ofstd/ofstd.h>

#include "Dicom/scu/DcmPresentationContextList.h"

namespace {

// Exercises DcmPresentationContext and DcmPresentationContextList offline, with the toolkit's
// association parameters as source and target. A context holds an id, an abstract syntax, a
// transfer syntax list mirrored in a C-string array, and result and role fields. The list adds its
// usable contexts to parameters under fresh ids and can read them back with search helpers. Params
// owns a T_ASC_Parameters and destroys it through the toolkit, and Fetch copies one context out by
// index for inspection.
struct ParamsDeleter {
    void operator()(T_ASC_Parameters* p) const { ASC_destroyAssociationParameters(&p); }
};
using Params = std::unique_ptr<T_ASC_Parameters, ParamsDeleter>;

Params NewParams()
{
    T_ASC_Parameters* p = nullptr;
    // 16384 is the maximum PDU. On failure the test is marked failed and the returned Params holds
    // null.
    EXPECT_TRUE(ASC_createAssociationParameters(&p, 16384).good());
    return Params(p);
}

T_ASC_PresentationContext Fetch(T_ASC_Parameters* params, int index)
{
    T_ASC_PresentationContext pc;
    std::memset(&pc, 0, sizeof pc);
    EXPECT_TRUE(ASC_getPresentationContext(params, index, &pc).good());
    return pc;
}

std::string Uid(int n)
{
    // Distinct made-up UIDs used to fill the syntax list.
    return "1.2.3.4." + std::to_string(n);
}

} // namespace

// Duplicates and the empty string are ignored. After the first entry only 49 of the 60 new UIDs
// fit, Uid(0) to Uid(48), so the list stops at 50 entries and its last entry is Uid(48).
TEST(PresentationContext, TransferSyntaxesAreUniqueAndCappedAtFifty)
{
    DcmPresentationContext context(1, UID_CTImageStorage);
    context.AddTransferSyntax(UID_LittleEndianExplicitTransferSyntax);
    context.AddTransferSyntax(UID_LittleEndianExplicitTransferSyntax);
    context.AddTransferSyntax("");
    EXPECT_EQ(context.GetTransferSyntaxes().size(), 1u);
    for (int i = 0; i < 60; ++i)
        context.AddTransferSyntax(Uid(i));
    ASSERT_EQ(context.GetTransferSyntaxes().size(), 50u);
    EXPECT_EQ(context.GetTransferSyntaxes().back(), Uid(48));
    EXPECT_EQ(context.GetSyntaxCount(), 50);

    DcmPresentationContext byEnum(3, UID_CTImageStorage);
    // EXS_Unknown adds nothing. Both enum overloads add the UID of a known syntax, and the second
    // implicit entry is dropped as a duplicate.
    byEnum.AddTransferSyntax(EXS_Unknown);
    byEnum.AddTransferSyntax(EXS_LittleEndianImplicit);
    byEnum.AddTransferSyntaxXfer(EXS_LittleEndianImplicit);
    byEnum.AddTransferSyntaxXfer(EXS_JPEGProcess14SV1);
    ASSERT_EQ(byEnum.GetTransferSyntaxes().size(), 2u);
    EXPECT_EQ(byEnum.GetTransferSyntaxes()[0], UID_LittleEndianImplicitTransferSyntax);
    EXPECT_EQ(byEnum.GetTransferSyntaxes()[1], UID_JPEGProcess14SV1TransferSyntax);
}

// Valid ids are odd and between 1 and 255. The abstract syntax must be non-empty and at most 64
// characters. Every new context starts with result 255, both roles set to 1 and no accepted
// syntax.
TEST(PresentationContext, ValidityAndDefaults)
{
    const std::string longUid(65, '1');
    struct Case {
        int id;
        std::string abstract;
        bool valid;
    } cases[] = {{1, UID_CTImageStorage, true},
                 {255, UID_CTImageStorage, true},
                 {2, UID_CTImageStorage, false},
                 {0, UID_CTImageStorage, false},
                 {1, "", false},
                 {1, longUid, false},
                 {1, std::string(64, '1'), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << ", abstract syntax of " << c.abstract.size()
                                        << " characters");
        DcmPresentationContext context(static_cast<Uint8>(c.id), c.abstract);
        EXPECT_EQ(context.IsValid(), c.valid) << c.id << " " << c.abstract.size();
        EXPECT_EQ(context.GetResult(), 255);
        EXPECT_EQ(context.GetProposedRole(), 1);
        EXPECT_EQ(context.GetAcceptedRole(), 1);
        EXPECT_TRUE(context.GetAcceptedTransferSyntax().empty());
    }
    // An abstract syntax over 64 characters is not stored at all, not even in truncated form.
    EXPECT_TRUE(DcmPresentationContext(1, longUid).GetAbstractSyntax().empty());
}

// A copy gets its own syntax array rather than sharing the original's pointers. A moved-from
// context is left with result 255, both roles 0 and no syntaxes. Assignment takes over the
// source's abstract syntax and syntaxes.
TEST(PresentationContext, CopyAndMoveKeepFieldsAndRebuildTheArray)
{
    DcmPresentationContext original(5, UID_MRImageStorage);
    original.AddTransferSyntax(UID_LittleEndianExplicitTransferSyntax);
    original.AddTransferSyntax(UID_JPEGProcess1TransferSyntax);

    DcmPresentationContext copy(original);
    EXPECT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.GetId(), 5);
    ASSERT_EQ(copy.GetSyntaxCount(), 2);
    EXPECT_STREQ(copy.GetSyntaxArray()[1], UID_JPEGProcess1TransferSyntax);
    EXPECT_NE(static_cast<const void*>(copy.GetSyntaxArray()), static_cast<const void*>(original.GetSyntaxArray()));

    DcmPresentationContext moved(std::move(original));
    EXPECT_EQ(moved.GetTransferSyntaxes().size(), 2u);
    EXPECT_STREQ(moved.GetSyntaxArray()[0], UID_LittleEndianExplicitTransferSyntax);
    EXPECT_EQ(original.GetResult(), 255);
    EXPECT_EQ(original.GetProposedRole(), 0);
    EXPECT_EQ(original.GetAcceptedRole(), 0);
    EXPECT_EQ(original.GetSyntaxCount(), 0);

    DcmPresentationContext assigned(1, UID_CTImageStorage);
    assigned = copy;
    EXPECT_EQ(assigned.GetAbstractSyntax(), UID_MRImageStorage);
    EXPECT_EQ(assigned.GetSyntaxCount(), 2);
}

// Only the first transferSyntaxCount slots are read. The empty slot and the slot that fills all 65
// bytes without a terminator are skipped. Duplicates among the slots that are read are kept,
// unlike with AddTransferSyntax.
TEST(PresentationContext, FromToolkitRecordReadsOnlyCountedTerminatedSlots)
{
    T_ASC_PresentationContext pc;
    std::memset(&pc, 0, sizeof pc);
    pc.presentationContextID = 7;
    OFStandard::strlcpy(pc.abstractSyntax, UID_CTImageStorage, sizeof pc.abstractSyntax);
    OFStandard::strlcpy(pc.acceptedTransferSyntax, UID_LittleEndianImplicitTransferSyntax,
                        sizeof pc.acceptedTransferSyntax);
    // Acceptance in the toolkit record reads back below as result 0.
    pc.resultReason = ASC_P_ACCEPTANCE;
    pc.proposedRole = ASC_SC_ROLE_SCUSCP;
    pc.acceptedRole = ASC_SC_ROLE_SCP;
    pc.transferSyntaxCount = 4;
    OFStandard::strlcpy(pc.proposedTransferSyntaxes[0], UID_LittleEndianExplicitTransferSyntax, 65);
    OFStandard::strlcpy(pc.proposedTransferSyntaxes[1], UID_LittleEndianExplicitTransferSyntax, 65);
    // slot 2 empty; slot 3 a full 65-byte slot without terminator
    std::memset(pc.proposedTransferSyntaxes[3], '9', sizeof pc.proposedTransferSyntaxes[3]);
    // a slot beyond the count is stale data and must not be read
    OFStandard::strlcpy(pc.proposedTransferSyntaxes[4], UID_BigEndianExplicitTransferSyntax, 65);

    const DcmPresentationContext context(pc);
    EXPECT_EQ(context.GetId(), 7);
    EXPECT_TRUE(context.IsValid());
    EXPECT_EQ(context.GetAbstractSyntax(), UID_CTImageStorage);
    EXPECT_EQ(context.GetAcceptedTransferSyntax(), UID_LittleEndianImplicitTransferSyntax);
    EXPECT_EQ(context.GetResult(), 0);
    EXPECT_EQ(context.GetProposedRole(), ASC_SC_ROLE_SCUSCP);
    EXPECT_EQ(context.GetAcceptedRole(), ASC_SC_ROLE_SCP);
    ASSERT_EQ(context.GetTransferSyntaxes().size(), 2u); // duplicates kept
    EXPECT_EQ(context.GetTransferSyntaxes()[1], UID_LittleEndianExplicitTransferSyntax);
}

// The next id is 2 * count + 1 while that fits in 255, so 127 contexts give 255. With 128 contexts
// the formula would give 257, and the id becomes 1 instead.
TEST(PresentationContextList, NextContextId)
{
    const struct {
        int contexts;
        int id;
    } cases[] = {{0, 1}, {1, 3}, {127, 255}, {128, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.contexts << " contexts");
        DcmPresentationContextList list;
        for (int i = 0; i < c.contexts; ++i)
            list.emplace_back(static_cast<Uint8>(1), UID_CTImageStorage);
        EXPECT_EQ(list.GetNextContextId(), c.id) << c.contexts;
    }
}

// Entries with an even id, no transfer syntax, or an empty or over-long abstract syntax are left
// out. The three usable entries are added in list order with fresh ids 1, 3 and 5, replacing their
// own ids 7, 13 and 15.
TEST(PresentationContextList, AddToAssociationRenumbersAndSkipsUnusable)
{
    DcmPresentationContextList list;
    auto add = [&](int id, const std::string& abstract, bool withSyntax) {
        DcmPresentationContext context(static_cast<Uint8>(id), abstract);
        if (withSyntax)
            context.AddTransferSyntax(UID_LittleEndianExplicitTransferSyntax);
        list.push_back(context);
    };
    add(7, UID_CTImageStorage, true);
    add(8, UID_CTImageStorage, true);    // even id
    add(9, UID_MRImageStorage, false);   // no transfer syntax
    add(9, "", true);                    // empty abstract syntax
    add(11, std::string(65, '2'), true); // too long
    add(13, UID_MRImageStorage, true);
    add(15, UID_SecondaryCaptureImageStorage, true);

    Params params = NewParams();
    ASSERT_TRUE(list.AddToAssociation(params.get(), ASC_SC_ROLE_DEFAULT).good());
    ASSERT_EQ(ASC_countPresentationContexts(params.get()), 3);
    const char* expected[] = {UID_CTImageStorage, UID_MRImageStorage, UID_SecondaryCaptureImageStorage};
    for (int i = 0; i < 3; ++i) {
        const auto pc = Fetch(params.get(), i);
        EXPECT_EQ(pc.presentationContextID, 2 * i + 1);
        EXPECT_STREQ(pc.abstractSyntax, expected[i]);
    }

    // A null parameter block gives ASC_NULLKEY.
    EXPECT_EQ(list.AddToAssociation(nullptr, ASC_SC_ROLE_DEFAULT), ASC_NULLKEY);
}

TEST(PresentationContextList, UnknownSyntaxIsProposedAsEmptyTextAndRoleIsPassed)
{
    DcmPresentationContextList list;
    DcmPresentationContext context(1, UID_CTImageStorage);
    context.AddTransferSyntax("1.2.3.999");
    context.AddTransferSyntax(UID_LittleEndianImplicitTransferSyntax);
    list.push_back(context);

    Params params = NewParams();
    ASSERT_TRUE(list.AddToAssociation(params.get(), ASC_SC_ROLE_SCUSCP).good());
    const auto pc = Fetch(params.get(), 0);
    ASSERT_EQ(pc.transferSyntaxCount, 2);
    EXPECT_STREQ(pc.proposedTransferSyntaxes[0], "");
    EXPECT_STREQ(pc.proposedTransferSyntaxes[1], UID_LittleEndianImplicitTransferSyntax);
    EXPECT_EQ(pc.proposedRole, ASC_SC_ROLE_SCUSCP);
}

TEST(PresentationContextList, FirstFailingAdditionEndsTheCall)
{
    // The parameters already hold id 1: adding the list's first context (renumbered to 1) fails.
    Params params = NewParams();
    const char* syntax[] = {UID_LittleEndianImplicitTransferSyntax};
    ASSERT_TRUE(ASC_addPresentationContext(params.get(), 1, UID_VerificationSOPClass, syntax, 1).good());

    DcmPresentationContextList list;
    DcmPresentationContext context(1, UID_CTImageStorage);
    context.AddTransferSyntax(UID_LittleEndianImplicitTransferSyntax);
    list.push_back(context);
    list.push_back(context);
    // The first failed addition stops the call, so the second entry is never tried and the
    // parameters still hold only the original context.
    EXPECT_TRUE(list.AddToAssociation(params.get(), ASC_SC_ROLE_DEFAULT).bad());
    EXPECT_EQ(ASC_countPresentationContexts(params.get()), 1);
}

TEST(PresentationContextList, ReadFromAssociationAndSearches)
{
    Params params = NewParams();
    const char* ct[] = {UID_JPEGProcess1TransferSyntax, UID_LittleEndianExplicitTransferSyntax};
    const char* mr[] = {UID_LittleEndianImplicitTransferSyntax};
    ASSERT_TRUE(ASC_addPresentationContext(params.get(), 1, UID_CTImageStorage, ct, 2).good());
    ASSERT_TRUE(ASC_addPresentationContext(params.get(), 3, UID_MRImageStorage, mr, 1).good());
    ASSERT_TRUE(ASC_addPresentationContext(params.get(), 5, UID_CTImageStorage, mr, 1).good());
    // Negotiate offline: accept the CT context with JPEG Baseline.
    ASSERT_TRUE(ASC_acceptPresentationContext(params.get(), 1, UID_JPEGProcess1TransferSyntax).good());

    // Reading replaces any earlier contents with the contexts found in the parameters, in their
    // order.
    DcmPresentationContextList list;
    list.emplace_back(static_cast<Uint8>(99), UID_RTPlanStorage); // emptied by the read
    ASSERT_TRUE(list.ReadFromAssociation(params.get()).good());
    ASSERT_EQ(list.size(), 3u);
    // The accepted CT context reports result 0.
    EXPECT_EQ(list.front().GetResult(), 0);

    // Every context with the abstract syntax is returned, in list order, here ids 1 and 5.
    const DcmPresentationContextList ctContexts = list.GetContextsFor(UID_CTImageStorage);
    ASSERT_EQ(ctContexts.size(), 2u);
    EXPECT_EQ(ctContexts.front().GetId(), 1);
    EXPECT_EQ(ctContexts.back().GetId(), 5);
    EXPECT_TRUE(list.GetContextsFor("1.2.3").empty());

    // HasAccepted matches only the syntax the peer accepted, for that abstract syntax.
    EXPECT_TRUE(list.HasAccepted(UID_CTImageStorage, UID_JPEGProcess1TransferSyntax));
    EXPECT_FALSE(list.HasAccepted(UID_MRImageStorage, UID_JPEGProcess1TransferSyntax));
    // HasProposed searches every context with the abstract syntax: the implicit syntax comes from
    // the CT context with id 5, and JPEG Baseline from id 1.
    EXPECT_TRUE(list.HasProposed(UID_CTImageStorage, UID_LittleEndianImplicitTransferSyntax));
    EXPECT_TRUE(list.HasProposed(UID_CTImageStorage, UID_JPEGProcess1TransferSyntax));
    EXPECT_FALSE(list.HasProposed(UID_MRImageStorage, UID_JPEGProcess1TransferSyntax));

    // A null parameter block gives ASC_NULLKEY here as well.
    EXPECT_EQ(list.ReadFromAssociation(nullptr), ASC_NULLKEY);
}
