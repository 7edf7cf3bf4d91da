// The "DICOM Modalities" page's logic: the Delete question.

#include <gtest/gtest.h>

#include "configurator/core/pages/ConfiguratorPageEntitiesLogic.h"

using namespace Telvane;

TEST(ConfiguratorPageEntitiesLogic, DeleteQuestionNamesTheForwardRules)
{
    // With no forward rules the question ends after the AE title. With any, a second paragraph
    // after a blank line names the count, with "rule" for 1 and "rules" for 3.
    EXPECT_EQ(DeleteModalityQuestion("CT room", "CT_AE", 0),
              "Do you really want to delete the modality 'CT room' (AE: CT_AE)?");
    EXPECT_EQ(DeleteModalityQuestion("CT", "CT_AE", 1),
              "Do you really want to delete the modality 'CT' (AE: CT_AE)?\n\n"
              "It is the destination of 1 forward rule. The rule will be deleted with it.");
    EXPECT_EQ(DeleteModalityQuestion("CT", "CT_AE", 3),
              "Do you really want to delete the modality 'CT' (AE: CT_AE)?\n\n"
              "It is the destination of 3 forward rules. The rules will be deleted with it.");
}
