// The tag functions of the action and condition dialogs: validity, name labels, item fields.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "configurator/core/controls/TagText.h"

using namespace Telvane;

namespace {

TEST(TagTextTest, ValidityAndLabels)
{
    struct Case {
        std::uint16_t group;
        std::uint16_t element;
        bool valid;
        bool validSequence;
        std::string name;
        std::string sequenceName;
    };
    // Private elements, including a private creator, are valid both as tags and as sequence tags.
    // A public tag the dictionary lacks is valid but named "Unknown Tag & Data". Groups 0000 and
    // ffff are invalid even though (0000,0000) still has a name. Group 0007 is odd but not
    // private.
    const Case cases[] = {
        {0x0008, 0x1115, true, true, "ReferencedSeriesSequence", "ReferencedSeriesSequence"},
        {0x0009, 0x1001, true, true, "Private element", "Private element"},
        {0x0011, 0x0010, true, true, "Private element", "Private element"}, // private creator
        {0x0010, 0x0010, true, false, "PatientName", "Not a valid sequence element"},
        {0x0010, 0x0011, true, false, "Unknown Tag & Data", "Not a valid sequence element"},
        {0x0000, 0x0000, false, false, "CommandGroupLength", "Not a valid sequence element"},
        {0xffff, 0xffff, false, false, "Unknown Tag & Data", "Not a valid sequence element"},
        {0x0007, 0x0010, true, false, "IllegalPrivateCreator", "Not a valid sequence element"}, // odd, not private
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DcmTagKey(c.group, c.element).toString().c_str());
        EXPECT_EQ(IsValidTag(c.group, c.element), c.valid);
        EXPECT_EQ(IsValidSequenceTag(c.group, c.element), c.validSequence);
        EXPECT_EQ(GetTagNameText(c.group, c.element), c.name);
        EXPECT_EQ(GetSequenceTagNameText(c.group, c.element), c.sequenceName);
    }
}

// Stored item numbers 1 to 999 appear unchanged in the field.
TEST(TagTextTest, ItemFieldsShowTheStoredNumberItself)
{
    EXPECT_EQ(ItemFieldNumber(1), 1);
    EXPECT_EQ(ItemFieldNumber(999), 999);
    // "A new item" (0, -1, -2) and numbers past the field stay empty rather than becoming an item.
    for (int stored : {0, -1, -2, 1000})
        EXPECT_EQ(ItemFieldNumber(stored), std::nullopt) << stored;
}

} // namespace
