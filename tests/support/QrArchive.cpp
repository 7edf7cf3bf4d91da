/*
 * Runs dcmtk's dcmqrscp as a query/retrieve peer for tests. Start first indexes the given files
 * with dcmqridx into a db folder, then for up to three attempts takes a free port, writes
 * dcmqrscp.cfg with a host table from AddDestination and one AE entry for aeTitle_ over that
 * database, starts dcmqrscp and waits for its port to listen. FileElement reads a single element
 * from a DICOM file for comparisons.
 */
#include "support/QrArchive.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <csignal>

namespace TestSupport {

QrArchive::QrArchive(std::string aeTitle) : aeTitle_(std::move(aeTitle))
{
}

void QrArchive::AddDestination(const std::string& aeTitle, int port)
{
    // Only takes effect when added before Start, which writes the host table.
    destinations_.emplace_back(aeTitle, port);
}

bool QrArchive::Start(const std::vector<fs::path>& files)
{
    const fs::path db = dir_ / "db";
    fs::create_directories(db);
    // Indexed once, before the port attempts, since the database does not depend on the port.
    std::vector<std::string> index = {"dcmqridx", db.string()};
    for (const auto& file : files)
        index.push_back(file.string());
    if (Run(index).code != 0)
        return false;

    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = FreePort();
        std::string hosts;
        int n = 0;
        for (const auto& [title, port] : destinations_)
            hosts += "host" + std::to_string(++n) + " = (" + title + ", 127.0.0.1, " + std::to_string(port) + ")\n";
        // The AETable line gives aeTitle_ read-write access to db with quota (200, 1024mb) for ANY
        // peer.
        WriteFile(dir_ / "dcmqrscp.cfg", "NetworkTCPPort = " + std::to_string(port_) +
                                             "\nMaxPDUSize = 16384\nMaxAssociations = 16\n"
                                             "HostTable BEGIN\n" +
                                             hosts +
                                             "HostTable END\n"
                                             "VendorTable BEGIN\nVendorTable END\n"
                                             "AETable BEGIN\n" +
                                             aeTitle_ + " " + db.string() + " RW (200, 1024mb) ANY\nAETable END\n");
        if (!process_.Start({"dcmqrscp", "-c", (dir_ / "dcmqrscp.cfg").string()}, {}, dir_.path()))
            return false;
        if (WaitForListener(process_, port_))
            return true;
        // A process that never listened is killed outright and reaped before the next attempt.
        process_.Signal(SIGKILL);
        process_.Wait();
    }
    return false;
}

std::string QrArchive::Diagnostics() const
{
    return "dcmqrscp.cfg:\n" + ReadFile(dir_ / "dcmqrscp.cfg") + "\nstdout:\n" + process_.Stdout() + "\nstderr:\n" +
           process_.Stderr();
}

std::string FileElement(const fs::path& file, unsigned short group, unsigned short element)
{
    DcmFileFormat format;
    OFString value;
    // On a failed load, or an element that findAndGetOFString cannot find, value stays empty and
    // the result is "".
    if (format.loadFile(file.c_str()).good())
        format.getDataset()->findAndGetOFString(DcmTagKey(group, element), value);
    return value.c_str();
}

} // namespace TestSupport
