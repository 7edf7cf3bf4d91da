// The AE title mapping entry dialog's logic: the titles it offers and its checks of OK in their
// order.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeCheckPrompt.h"
#include "configurator/core/dialogs/MappingDlgLogic.h"
#include "Dicom/config/DcmConfiguration.h"
#include "support/EntityBuilder.h"

using namespace Telvane;
using TestSupport::Entity;
using TestSupport::FakeCheckPrompt;

namespace {

// Each alias is "alias " plus the title, so the choices checked below are shown to be AE titles,
// not aliases.
void AddEntities(DcmConfiguration& c, const std::vector<std::string>& titles)
{
    for (const std::string& title : titles)
        c.entities.AddEntity(Entity(title).Alias("alias " + title));
}

} // namespace

TEST(MappingDlgLogic, IncomingChoices)
{
    DcmConfiguration c;
    AddEntities(c, {"MR1", "CT1", "US1"});
    // CT1 is mapped, so adding drops it from the choices.
    c.aemapping.AddEntry("CT1", "X");
    c.aemapping.AddEntry("GONE", "Y"); // an entity removed since: never offered
    // Adding leaves out the mapped titles; editing offers all, in entity-list order.
    EXPECT_EQ(MappingIncomingChoices(c, ""), (std::vector<std::string>{"MR1", "US1"}));
    EXPECT_EQ(MappingIncomingChoices(c, "CT1"), (std::vector<std::string>{"MR1", "CT1", "US1"}));
    c.aemapping.AddEntry("MR1", "X");
    c.aemapping.AddEntry("US1", "X");
    // With every entity's title mapped, adding has nothing left to offer; the GONE entry plays no
    // part.
    EXPECT_TRUE(MappingIncomingChoices(c, "").empty());
}

TEST(MappingDlgLogic, ChecksOfOKInOrder)
{
    Dicom::DcmAETitleMapping mapping;
    // CT1 and MR1 are the mapped incoming titles that the 'already mapped' check compares against.
    mapping.AddEntry("CT1", "CT_OUT");
    mapping.AddEntry("MR1", "MR_OUT");
    struct Case {
        const char* name;
        // The fields, in order: whether a title is chosen, the incoming title, the outgoing title,
        // and the incoming title of the entry being edited, which is empty when adding.
        MappingValues values;
        std::string error; // empty: OK passes
    };
    // The checks run in this order: choice, outgoing title, equality, already mapped. Equality is
    // case-sensitive, and the mapped check lets an edit keep its own entry's title.
    const Case cases[] = {
        // Every title mapped: the list is empty, nothing can be chosen.
        {"nothing chosen", {false, "", "", ""}, "Select an AE title for incoming connections."},
        {"nothing chosen comes first", {false, "", "", "CT1"}, "Select an AE title for incoming connections."},
        {"no outgoing title", {true, "US1", "", ""}, "Enter an AE title for outgoing connections."},
        {"equal titles", {true, "US1", "US1", ""}, "Incoming and outgoing AE title are equal."},
        {"equal comes before mapped", {true, "CT1", "CT1", "MR1"}, "Incoming and outgoing AE title are equal."},
        {"the same letters in another case", {true, "US1", "us1", ""}, ""},
        {"add", {true, "US1", "US_OUT", ""}, ""},
        {"add a mapped title", {true, "CT1", "X", ""}, "The incoming AE title 'CT1' is already mapped."},
        {"edit keeping the own title", {true, "CT1", "NEW", "CT1"}, ""},
        {"edit to an unmapped title", {true, "US1", "NEW", "CT1"}, ""},
        {"edit onto another entry's title",
         {true, "MR1", "NEW", "CT1"},
         "The incoming AE title 'MR1' is already mapped."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCheckPrompt prompt;
        EXPECT_EQ(CheckMappingValues(c.values, mapping, prompt), c.error.empty());
        // A passing check records nothing; a failing one records exactly its message behind the
        // "error: " prefix.
        EXPECT_EQ(prompt.shown,
                  c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{"error: " + c.error});
    }
}
