// The texts of the certificate import: status-line numbers, counters, the joined target name and
// the copy failure with the system's text.

#include <gtest/gtest.h>

#include <cerrno>

#include "configurator/core/dialogs/CertImportDlgLogic.h"

using namespace Telvane;

TEST(CertificateImportText, LinesCountersAndNames)
{
    EXPECT_EQ(FormatStatusLine(1, "INFO: file copied"), "001: INFO: file copied");
    EXPECT_EQ(FormatStatusLine(1234, "x"), "1234: x");
    EXPECT_EQ(InitialImportCounter(0), "0/0");
    EXPECT_EQ(InitialImportCounter(3), "0/3");
    EXPECT_EQ(ImportCounterText(1, 3, "/pki/ca.pem"), "1/3 - /pki/ca.pem");
    EXPECT_EQ(CertificateBaseName("/etc/trusted", "1a2b3c4d"), "/etc/trusted/1a2b3c4d");
    EXPECT_EQ(CertificateBaseName("/etc/trusted/", "1a2b3c4d"), "/etc/trusted/1a2b3c4d");
    EXPECT_EQ(CertificateBaseName("/", "1a2b3c4d"), "/1a2b3c4d");
}

TEST(CertificateImportText, CopyFailures)
{
    EXPECT_EQ(CopyFailureText(EEXIST), "0017 - File exists");
    EXPECT_EQ(CopyFailureText(EACCES), "0013 - Permission denied");
    EXPECT_EQ(CopyFailureText(ENOSPC), "0028 - No space left on device");
    EXPECT_EQ(CopyFailureText(99999), "99999 - Unknown error");
}
