/*
 * Enciphers and deciphers short secrets with AES-256-GCM under one 32-byte key kept base64-encoded
 * in a key file. Encrypt gets the key through LoadOrCreateKey, which makes the file when it is
 * missing; Decrypt uses only LoadKey, so it never creates a key. Both keep the key in a local
 * string that a KeyWiper cleanses on every return, and the base64 helpers carry the nonce,
 * ciphertext and tag between the binary buffer and the stored "v1:" text.
 */
#include "Dicom/config/DcmPassphraseCipher.h"

#include "platform/DurableFile.h"
#include "common/SystemHelpers.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace Dicom {

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr const char* kPrefix = "v1:";

std::string Base64Encode(const unsigned char* data, size_t size)
{
    // Four characters for every started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock writes: 32 key bytes give 4 * 11 + 1 = 45, and 44 characters remain after
    // the resize.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(written < 0 ? 0 : static_cast<size_t>(written));
    return out;
}

bool Base64Decode(const std::string& text, std::vector<unsigned char>& out)
{
    // EVP_DecodeBlock only takes whole groups of four characters; an empty text is refused as
    // well.
    if (text.empty() || text.size() % 4 != 0)
        return false;
    out.assign(text.size() / 4 * 3, 0);
    const int written =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (written < 0)
        return false;
    // For a 44-character key line the decoder reports 33 bytes; its one trailing '=' takes that
    // back to 32, the size LoadKey demands.
    size_t size = static_cast<size_t>(written);
    // EVP_DecodeBlock counts the padding as zero bytes.
    if (text[text.size() - 1] == '=')
        --size;
    if (text[text.size() - 2] == '=')
        --size;
    out.resize(size);
    return true;
}

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// Wipes a key held in a string when it leaves scope.
struct KeyWiper {
    std::string& key;
    ~KeyWiper() { OPENSSL_cleanse(key.data(), key.size()); }
};

} // namespace

// No file access here; the key file is first touched by Encrypt or Decrypt.
DcmPassphraseCipher::DcmPassphraseCipher(std::filesystem::path keyFile) : keyFile_(std::move(keyFile))
{
}

bool DcmPassphraseCipher::LoadKey(std::string& key, std::string& error) const
{
    std::error_code ec;
    // A missing key file also fails here, so Decrypt without a key file gives false.
    if (!std::filesystem::is_regular_file(keyFile_, ec)) {
        error = "key file '" + keyFile_.string() + "' is not a regular file";
        return false;
    }
    std::ifstream in(keyFile_, std::ios::binary);
    std::string text;
    // Only the first line counts; a file without a final newline still reads, since eof alone is
    // not treated as an error.
    std::getline(in, text);
    if (in.bad() || (!in && !in.eof())) {
        error = "cannot read key file '" + keyFile_.string() + "'";
        return false;
    }
    // Drops the newline that LoadOrCreateKey writes, and any CR or blanks an editor may add.
    TrimRight(text, [](char c) { return c == '\n' || c == '\r' || c == ' '; });
    std::vector<unsigned char> raw;
    const bool ok = Base64Decode(text, raw) && raw.size() == kKeySize;
    if (ok)
        key.assign(reinterpret_cast<const char*>(raw.data()), raw.size());
    // Both the base64 text and the decoded bytes are cleansed whether or not the key was good, so
    // only `key` keeps a copy.
    OPENSSL_cleanse(text.data(), text.size());
    OPENSSL_cleanse(raw.data(), raw.size());
    if (!ok)
        error = "key file '" + keyFile_.string() + "' is damaged";
    return ok;
}

bool DcmPassphraseCipher::LoadOrCreateKey(std::string& key, std::string& error) const
{
    std::error_code ec;
    if (std::filesystem::exists(keyFile_, ec))
        return LoadKey(key, error);

    const auto folder = keyFile_.parent_path().empty() ? std::filesystem::path(".") : keyFile_.parent_path();
    // A failure here is not checked; mkstemp below then fails and reports it.
    std::filesystem::create_directories(folder, ec);

    unsigned char raw[kKeySize];
    if (RAND_bytes(raw, sizeof raw) != 1) {
        error = "no random numbers for a new key";
        return false;
    }
    std::string text = Base64Encode(raw, sizeof raw) + "\n";
    OPENSSL_cleanse(raw, sizeof raw);

    // Written under a temporary name (mkstemp: mode 0600) and linked into place, so a key file
    // is never seen half-written and a key made at the same time by another process wins.
    std::string temp = (folder / (keyFile_.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot create key file '" + keyFile_.string() + "' (" + std::strerror(errno) + ")";
        OPENSSL_cleanse(text.data(), text.size());
        return false;
    }
    // Forces owner read and write only, whatever mode the temporary file was created with.
    fchmod(fd, S_IRUSR | S_IWUSR);
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    // Kept at once, since close and the cleanse below may change errno before the message is
    // built.
    const int writeErrno = errno;
    OPENSSL_cleanse(text.data(), text.size());
    const bool closed = close(fd) == 0;
    bool linked = false;
    int linkErrno = 0;
    if (written && closed) {
        // link never replaces an existing file; if another process created the key file first, it
        // fails with EEXIST and that key is used instead.
        linked = link(temp.c_str(), keyFile_.c_str()) == 0;
        linkErrno = errno;
    }
    // The temporary name is removed on every path: after a link the key file keeps the data.
    unlink(temp.c_str());
    if (!written || !closed) {
        error = "cannot write key file '" + keyFile_.string() + "' (" + std::strerror(writeErrno) + ")";
        return false;
    }
    if (!linked && linkErrno != EEXIST) {
        error = "cannot create key file '" + keyFile_.string() + "' (" + std::strerror(linkErrno) + ")";
        return false;
    }
    // The key is read back from the file rather than taken from `raw`, so the caller gets
    // whichever key actually lies there.
    Platform::SyncFolder(folder);
    return LoadKey(key, error);
}

bool DcmPassphraseCipher::Encrypt(const std::string& plain, std::string& stored, std::string& error) const
{
    stored.clear();
    if (plain.empty())
        return true;
    std::string key;
    // Declared after `key`, so it is destroyed first and wipes the key before the string frees its
    // memory, on every return.
    KeyWiper wipe{key};
    if (!LoadOrCreateKey(key, error))
        return false;

    // Layout nonce | ciphertext | tag; GCM ciphertext is as long as the plain text. A 10-byte pass
    // phrase gives 38 bytes, 52 base64 characters and 55 stored characters with the prefix.
    std::vector<unsigned char> buffer(kNonceSize + plain.size() + kTagSize);
    unsigned char* nonce = buffer.data();
    unsigned char* cipherText = nonce + kNonceSize;
    unsigned char* tag = cipherText + plain.size();
    if (RAND_bytes(nonce, kNonceSize) != 1) {
        error = "no random numbers for a nonce";
        return false;
    }
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    // The first init picks the cipher, the IV length is set to 12 bytes, and the second init gives
    // key and nonce. Final writes no further bytes in GCM, and the tag is read only after it.
    const bool ok =
        ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nonce) ==
            1 &&
        EVP_EncryptUpdate(ctx.get(), cipherText, &length, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), cipherText + length, &length) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
    if (!ok) {
        error = "cipher failure";
        return false;
    }
    stored = kPrefix + Base64Encode(buffer.data(), buffer.size());
    return true;
}

bool DcmPassphraseCipher::Decrypt(const std::string& stored, std::string& plain) const
{
    plain.clear();
    if (stored.empty())
        return true;
    const size_t prefixLength = std::strlen(kPrefix);
    std::vector<unsigned char> raw;
    if (stored.compare(0, prefixLength, kPrefix) != 0 || !Base64Decode(stored.substr(prefixLength), raw) ||
        raw.size() < kNonceSize + kTagSize)
        return false;
    std::string key, error;
    KeyWiper wipe{key};
    if (!LoadKey(key, error))
        return false;

    const size_t size = raw.size() - kNonceSize - kTagSize;
    unsigned char* nonce = raw.data();
    unsigned char* cipherText = nonce + kNonceSize;
    unsigned char* tag = cipherText + size;
    std::string out(size, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
                    EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                       nonce) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length, cipherText,
                                      static_cast<int>(size)) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + length, &length) == 1;
    if (!ok) {
        // Bytes already deciphered are cleansed so an unauthenticated plain text never leaves the
        // function.
        OPENSSL_cleanse(out.data(), out.size());
        return false;
    }
    plain = std::move(out);
    return true;
}

} // namespace Dicom
