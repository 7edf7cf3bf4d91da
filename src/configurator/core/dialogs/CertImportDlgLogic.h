#pragma once
// Importing trusted certificates into a hashed certificate directory, the form in which the
// router's TLS layer reads its trusted folder: each certificate in a file named by the
// "%08lx" hash of its subject name, a point and the first free number ("1a2b3c4d.0").
//
// Only the certificate that was read is written (PEM, mode 0644, a new file that nothing else
// may have created meanwhile), never a copy of the source: a source that also holds a private
// key leaves the key behind. Of a file with several certificates the first is imported.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Telvane {

// One status message of the import ("INFO: ..." or "ERROR: ..."), without its number.
using ImportReport = std::function<void(const std::string& message)>;

// Reads the first PEM certificate of source and writes it into directory (an existing folder)
// under its hashed name. Every step is reported; false when the file failed.
bool ImportCertificateFile(const std::string& source, const std::string& directory, const ImportReport& report);

// What the import shows while it runs through a list of files.
struct ImportProgress {
    std::function<void(const std::string& line)> statusLine;              // a numbered status line
    std::function<void(int number, const std::string& counter)> fileDone; // after each file
    std::function<void()> pause;                                          // after fileDone
};

// Imports the files in order, numbered from 1; a failed file does not stop the others.
void RunCertificateImport(const std::vector<std::string>& files, const std::string& directory,
                          const ImportProgress& progress);

// "%03d: " and the message.
std::string FormatStatusLine(int number, const std::string& message);
// "0/<count>", the counter before the import.
std::string InitialImportCounter(std::size_t count);
// "<number>/<count> - <path>", the counter after a file.
std::string ImportCounterText(int number, std::size_t count, const std::string& path);
// The directory and the hash, joined by one "/" (none added when the directory ends with one).
std::string CertificateBaseName(const std::string& directory, const std::string& hash);
// "%04d - <first line of the system's text>" of an errno value, or "%04d - Unknown error".
std::string CopyFailureText(int errorNumber);

} // namespace Telvane
