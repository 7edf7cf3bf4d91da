/*
 * Reads the first PEM certificate of a file with OpenSSL, re-encodes only that certificate, and
 * writes it into the target directory as a new file named by its subject-name hash and the first
 * unused numeric suffix. ImportCertificateFile runs these steps in order and hands each INFO or
 * ERROR message to its report callback. RunCertificateImport calls it once per file, numbering the
 * messages through FormatStatusLine and calling fileDone and then pause after each file. The
 * remaining helpers build the strings the import reports.
 */
#include "configurator/core/dialogs/CertImportDlgLogic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "platform/DurableFile.h"
#include "platform/SystemMessage.h"

namespace Telvane {

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

// A certificate is never encrypted; a pass phrase is never asked for (no terminal prompt).
int NoPassphrase(char*, int, int, void*)
{
    return 0;
}

// Replaces the first "%s" with the text as it stands, so a "%" inside a path is not read as a
// conversion; ("INFO: hash value is %s", "1a2b3c4d") gives "INFO: hash value is 1a2b3c4d".
std::string Format(const char* format, const std::string& text)
{
    std::string result(format);
    result.replace(result.find("%s"), 2, text);
    return result;
}

// The certificate in PEM form; trust settings that came with it are kept.
bool CertificatePem(X509* certificate, std::string& pem)
{
    BioPtr memory(BIO_new(BIO_s_mem()));
    if (!memory)
        return false;
    // X509_trusted is true when the certificate carries trust settings; only then is the AUX form
    // written, which keeps them, while the plain form holds the certificate alone.
    const int written = X509_trusted(certificate) ? PEM_write_bio_X509_AUX(memory.get(), certificate)
                                                  : PEM_write_bio_X509(memory.get(), certificate);
    if (written != 1)
        return false;
    char* data = nullptr;
    // The data pointer refers into the BIO's own buffer, so it is copied into pem before the BIO
    // is freed on return.
    const long length = BIO_get_mem_data(memory.get(), &data);
    pem.assign(data, static_cast<std::size_t>(length));
    return true;
}

// Writes the text into a file that must not exist yet (mode 0644). 0 or the errno value; on
// failure no partial file stays.
int WriteNewFile(const std::string& path, const std::string& text)
{
    // O_EXCL makes the open fail with EEXIST if the name appeared after it was found free, and
    // O_NOFOLLOW refuses a symbolic link as the last path component.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return errno;
    // Readable by the router whatever the umask of the configuration program.
    int error = ::fchmod(fd, 0644) == 0 ? 0 : errno;
    // Each later step runs only while error is still 0, so the errno of the first failure is the
    // one returned.
    if (error == 0)
        error = Platform::WriteAll(fd, text.data(), text.size());
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // close runs even after an earlier failure, but its error is kept only when nothing failed
    // before it.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // Thanks to O_EXCL the file was created by this call, so unlinking removes only what this call
    // wrote.
    if (error != 0)
        ::unlink(path.c_str());
    return error;
}

} // namespace

bool ImportCertificateFile(const std::string& source, const std::string& directory, const ImportReport& report)
{
    report(Format("INFO: read certificate '%s'", source));
    BioPtr file(BIO_new_file(source.c_str(), "r"));
    if (!file) {
        ERR_clear_error();
        report(Format("ERROR: Error opening certificate '%s'", source));
        return false;
    }
    // Accepts the certificate in plain or trusted PEM form; the source is closed straight after
    // reading because only the parsed certificate is needed.
    X509Ptr certificate(PEM_read_bio_X509_AUX(file.get(), nullptr, NoPassphrase, nullptr));
    file.reset();
    std::string pem;
    if (!certificate || !CertificatePem(certificate.get(), pem)) {
        ERR_clear_error();
        report("ERROR: Unable to load certificate");
        return false;
    }

    char hash[32];
    // Eight hex digits, zero-padded: a hash of 0x1a2b3c4d gives "1a2b3c4d".
    std::snprintf(hash, sizeof hash, "%08lx", X509_subject_name_hash(certificate.get()));
    report(Format("INFO: hash value is %s", hash));
    certificate.reset();

    const std::string base = CertificateBaseName(directory, hash);
    std::string name;
    // Tries the suffixes .0, .1, ... until lstat fails; lstat also counts a dangling symbolic link
    // as taken. With 1a2b3c4d.0 and 1a2b3c4d.1 present, the name becomes <directory>/1a2b3c4d.2.
    for (unsigned long n = 0;; ++n) {
        name = base + "." + std::to_string(n);
        // A name that cannot be looked at ends the search too: the write then reports why.
        struct stat info {};
        if (::lstat(name.c_str(), &info) != 0)
            break;
    }
    report(Format("INFO: new filename is '%s'", name));

    if (const int error = WriteNewFile(name, pem)) {
        report(Format("ERROR: failed to copy file (%s)", CopyFailureText(error)));
        return false;
    }
    report("INFO: file copied");
    return true;
}

void RunCertificateImport(const std::vector<std::string>& files, const std::string& directory,
                          const ImportProgress& progress)
{
    int number = 0;
    for (const std::string& file : files) {
        ++number;
        // The callback captures number by reference, so every message carries the number of the
        // file being imported.
        ImportCertificateFile(file, directory, [&](const std::string& message) {
            if (progress.statusLine)
                progress.statusLine(FormatStatusLine(number, message));
        });
        // Called whatever ImportCertificateFile returned, so the counter advances past failed
        // files too.
        if (progress.fileDone)
            progress.fileDone(number, ImportCounterText(number, files.size(), file));
        if (progress.pause)
            progress.pause();
    }
}

std::string FormatStatusLine(int number, const std::string& message)
{
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%03d: ", number);
    return prefix + message;
}

std::string InitialImportCounter(std::size_t count)
{
    return "0/" + std::to_string(count);
}

std::string ImportCounterText(int number, std::size_t count, const std::string& path)
{
    return std::to_string(number) + "/" + std::to_string(count) + " - " + path;
}

// An empty directory gives "/" followed by the hash.
std::string CertificateBaseName(const std::string& directory, const std::string& hash)
{
    if (!directory.empty() && directory.back() == '/')
        return directory + hash;
    return directory + "/" + hash;
}

// errno 2 gives "0002 - " followed by the first line of the system text; a text without a line
// break is used whole.
std::string CopyFailureText(int errorNumber)
{
    char code[32];
    std::snprintf(code, sizeof code, "%04d - ", errorNumber);
    std::string text;
    if (!Platform::GetSystemMessage(errorNumber, text) || text.empty())
        return code + std::string("Unknown error");
    return code + text.substr(0, text.find_first_of("\r\n"));
}

} // namespace Telvane
