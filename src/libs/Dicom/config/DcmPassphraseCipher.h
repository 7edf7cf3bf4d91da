#pragma once
// Enciphering of the TLS pass phrases that router.xml holds: AES-256-GCM under a random key of
// this installation, kept in a key file readable only by its owner. Stored text form:
// "v1:" + base64(nonce[12] || ciphertext || tag[16]). Pass phrases are never logged.

#include <filesystem>
#include <string>

namespace Dicom {

class DcmPassphraseCipher {
public:
    // keyFile: the installation's key file (created by the first Encrypt when missing).
    explicit DcmPassphraseCipher(std::filesystem::path keyFile);

    // Empty in, empty out. Creates the key file (mode 0600, base64 of 32 random bytes) when it
    // does not exist yet. Returns false (and leaves `stored` empty) when no key can be had or
    // the cipher fails; `error` then says why (it never contains the pass phrase).
    bool Encrypt(const std::string& plain, std::string& stored, std::string& error) const;

    // Empty in, empty out. Any text that this installation's key cannot decipher (other form,
    // damaged, other key, no key file) gives false and an empty `plain`.
    bool Decrypt(const std::string& stored, std::string& plain) const;

    const std::filesystem::path& KeyFile() const { return keyFile_; }

private:
    bool LoadKey(std::string& key, std::string& error) const;
    bool LoadOrCreateKey(std::string& key, std::string& error) const;

    std::filesystem::path keyFile_;
};

} // namespace Dicom
