#pragma once
// A real query/retrieve peer for tests, on 127.0.0.1 and a free port: dcmqrscp (fork mode;
// never its -s flag) over a database indexed with dcmqridx from the given files, with a host
// table of move destinations (such as a StoreScp).
//
//     StoreScp sink;
//     ASSERT_TRUE(sink.Start("SINK"));
//     QrArchive archive("QRSCP");
//     archive.AddDestination("SINK", sink.Port());
//     ASSERT_TRUE(archive.Start({SamplePath("CT_small.dcm")})) << archive.Diagnostics();

#include "support/TestSupport.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

class QrArchive {
public:
    explicit QrArchive(std::string aeTitle = "QRSCP");
    QrArchive(const QrArchive&) = delete;
    QrArchive& operator=(const QrArchive&) = delete;

    // A move destination that dcmqrscp knows (its HostTable); call before Start.
    void AddDestination(const std::string& aeTitle, int port);
    // Indexes the files into a fresh database and starts dcmqrscp; false when indexing or the
    // start failed or the port did not open.
    bool Start(const std::vector<fs::path>& files);
    int Port() const { return port_; }
    const std::string& AETitle() const { return aeTitle_; }
    // The configuration and dcmqrscp's output, for failure messages.
    std::string Diagnostics() const;

private:
    std::string aeTitle_;
    TempDir dir_{"quendra-qrscp"};
    std::vector<std::pair<std::string, int>> destinations_;
    int port_ = 0;
    ChildProcess process_;
};

// The first value of a top-level element of a DICOM file; empty when absent or unreadable.
std::string FileElement(const fs::path& file, unsigned short group, unsigned short element);

} // namespace TestSupport
