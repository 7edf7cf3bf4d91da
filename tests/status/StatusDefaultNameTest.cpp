// Tests of the process-wide default block "DcmStatus" (run under the CTest lock "DcmStatus").

#include "common/DcmStatus.h"
#include "support/StatusBlockSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

// Each name runs in its own pass. EXPECT_TRUE rather than ASSERT lets a failure on the null name
// still leave the empty name tested.
TEST(StatusDefaultName, EmptyOrNullNameOpensTheDefaultBlock)
{
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(name ? "empty name" : "null name");
        // This removes any block left by an earlier pass or test, so each pass opens from scratch.
        StatusTest::UnlinkBlock("DcmStatus");
        DcmStatus status;
        const bool opened = status.Open(name);
        EXPECT_TRUE(opened) << status.GetLastErrorText();
        // The getters are checked only after a successful open.
        if (!opened)
            continue;
        EXPECT_EQ(status.GetMappingName(), "Global\\DcmStatus");
        EXPECT_EQ(status.GetMutexName(), "Global\\Mutex_DcmStatus");
        // The default block is 192 bytes, and the raw file read in the next test has that same
        // size.
        EXPECT_EQ(status.GetSize(), 192u);
    }
    StatusTest::UnlinkBlock("DcmStatus");
}

TEST(StatusDefaultName, StateIsAt4InTheSystemFile)
{
    // The block is removed before the scoped object opens it, so the counters start from zero.
    StatusTest::UnlinkBlock("DcmStatus");
    {
        DcmStatus status;
        ASSERT_TRUE(status.Open(nullptr)) << status.GetLastErrorText();
        status.SetState(2);
        status.CountTransfer(DcmStatus::ServiceStore);
        status.CountTransfer(DcmStatus::ServiceStore);
        status.CountError(DcmStatus::ServiceForward);

        const std::string bytes = TestSupport::ReadFile("/dev/shm/Global\\DcmStatus");
        ASSERT_EQ(bytes.size(), 192u);
        // Reads a little-endian 32-bit integer at a byte offset, whatever the host byte order.
        auto at = [&bytes](size_t offset) {
            const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
            // The top byte is cast to uint32_t before shifting, because an int shifted left by 24
            // with its high bit set would overflow.
            return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
        };
        EXPECT_EQ(at(0), 0);
        EXPECT_EQ(at(4), 2);
        EXPECT_EQ(at(12), 1);           // error total
        // Per-service records are 12 bytes apart. The test takes ServiceStore as index 2 (152 + 24
        // = 176) and ServiceForward as index 3 (148 + 36 = 184).
        EXPECT_EQ(at(152 + 12 * 2), 2); // C-STORE transfers
        EXPECT_EQ(at(148 + 12 * 3), 1); // forwarding errors
    }
    // This runs after status has left its scope, so the object is gone before its backing file is
    // removed.
    StatusTest::UnlinkBlock("DcmStatus");
}
