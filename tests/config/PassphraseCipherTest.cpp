/*
 * Tests a pass phrase cipher that stores secrets as text starting with "v1:", under a key file it
 * creates the first time it encrypts a pass phrase that is not empty. The first test shows three
 * things: an empty pass phrase is stored as empty, the key file gets mode 0600, and a second
 * encryption reuses that key. The other tests cover the failures: malformed, tampered, truncated
 * or foreign text decrypts to an empty string, and a key file that cannot be created is reported
 * without revealing the secret.
 */
#include "Dicom/config/DcmPassphraseCipher.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace TestSupport;
using Dicom::DcmPassphraseCipher;

TEST(PassphraseCipher, RoundTripAndKeyFile)
{
    TempDir dir;
    const auto keyFile = dir / "conf" / "router.key";
    DcmPassphraseCipher cipher(keyFile);

    std::string stored, error, plain;
    ASSERT_TRUE(cipher.Encrypt("", stored, error));
    EXPECT_EQ(stored, "");
    EXPECT_FALSE(fs::exists(keyFile)) << "no key is made for an empty pass phrase";

    // The literal is split so that the hex escape ends after \xa9; otherwise the following 'c'
    // would be read as part of the escape.
    const std::string secret = "s\xc3\xa9"
                               "cret pass \"phrase\" <&>";
    ASSERT_TRUE(cipher.Encrypt(secret, stored, error)) << error;
    EXPECT_EQ(stored.rfind("v1:", 0), 0u);
    EXPECT_EQ(stored.find("cret"), std::string::npos);
    ASSERT_TRUE(cipher.Decrypt(stored, plain));
    EXPECT_EQ(plain, secret);

    struct stat st {};
    ASSERT_EQ(stat(keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string key = ReadFile(keyFile);
    EXPECT_EQ(key.size(), 45u); // base64 of 32 bytes and a line feed

    // A second encryption uses the same key, with a fresh nonce.
    std::string again;
    ASSERT_TRUE(cipher.Encrypt(secret, again, error));
    EXPECT_NE(again, stored);
    EXPECT_EQ(ReadFile(keyFile), key);
    // A fresh object decrypts, so the key must come from the file and not from memory.
    ASSERT_TRUE(DcmPassphraseCipher(keyFile).Decrypt(again, plain));
    EXPECT_EQ(plain, secret);
}

TEST(PassphraseCipher, UndecipherableTextReadsAsEmpty)
{
    TempDir dir;
    DcmPassphraseCipher cipher(dir / "router.key");
    std::string stored, error, plain = "x";
    ASSERT_TRUE(cipher.Encrypt("secret", stored, error));

    std::string tampered = stored;
    // The swap between 'A' and 'B' always changes the character and keeps it valid base64.
    tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
    const std::string inputs[] = {"secret", "v1:", "v1:!!!!", "v1:AAAA", tampered, stored.substr(0, stored.size() - 4)};
    for (const auto& input : inputs) {
        SCOPED_TRACE("'" + std::string(input) + "'");
        plain = "x";
        EXPECT_FALSE(cipher.Decrypt(input, plain)) << input;
        EXPECT_EQ(plain, "") << input;
    }

    // Another installation's key cannot read it, and no key file is made by reading.
    TempDir other;
    DcmPassphraseCipher foreign(other / "router.key");
    EXPECT_FALSE(foreign.Decrypt(stored, plain));
    EXPECT_FALSE(fs::exists(other / "router.key"));
    // Encrypting creates the foreign key file, so the next Decrypt fails against a real but
    // different key rather than a missing one.
    ASSERT_TRUE(foreign.Encrypt("x", plain, error));
    EXPECT_FALSE(foreign.Decrypt(stored, plain));
    EXPECT_EQ(plain, "");
}

TEST(PassphraseCipher, KeyThatCannotBeMadeIsReported)
{
    TempDir dir;
    WriteFile(dir / "file", "x"); // a file where the folder should be: ENOTDIR even for root
    DcmPassphraseCipher cipher(dir / "file" / "router.key");
    std::string stored = "old", error;
    EXPECT_FALSE(cipher.Encrypt("secret", stored, error));
    EXPECT_EQ(stored, "");
    EXPECT_NE(error.find("router.key"), std::string::npos) << error;
    EXPECT_EQ(error.find("secret"), std::string::npos);
}
