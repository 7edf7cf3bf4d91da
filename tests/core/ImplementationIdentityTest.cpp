// The implementation identity replaces DCMTK's compiled-in values in association parameters.

#include "Dicom/core/ImplementationIdentity.h"
#include "common/UidRoot.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ImplementationIdentity, ReplacesToolkitValues)
{
    T_ASC_Parameters* params = nullptr;
    ASSERT_TRUE(ASC_createAssociationParameters(&params, ASC_DEFAULTMAXPDU).good());
    // The default UID differs before the call, so the equality that follows proves the call
    // replaced it.
    EXPECT_STRNE(params->ourImplementationClassUID, QUENDRA_IMPLEMENTATION_CLASS_UID);
    ApplyImplementationIdentity(params);
    EXPECT_STREQ(params->ourImplementationClassUID, QUENDRA_IMPLEMENTATION_CLASS_UID);
    EXPECT_STREQ(params->ourImplementationVersionName, "HLV_363");
    // The UID must lie under the 2.25 root and fit the 64-character limit of a UI value.
    EXPECT_EQ(std::strncmp(params->ourImplementationClassUID, "2.25.", 5), 0);
    EXPECT_LE(std::strlen(params->ourImplementationClassUID), 64u);
    ASC_destroyAssociationParameters(&params);
    // A null parameter block must be accepted without effect.
    ApplyImplementationIdentity(nullptr); // ignored
}
