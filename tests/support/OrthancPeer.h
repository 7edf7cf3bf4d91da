#pragma once
// Orthanc as a PACS for tests, on 127.0.0.1 and a free DICOM port: a configuration, storage and
// index folders of its own, no HTTP server, no plug-ins. It accepts every store; the entities
// that may query it and that it may send to (move destinations) are named before Start.
//
//     StoreScp sink;
//     ASSERT_TRUE(sink.Start("SINK", {"+xa"}));
//     OrthancPeer pacs("PACS");
//     pacs.AddModality("QUERIER", 104).AddModality("SINK", sink.Port());
//     ASSERT_TRUE(pacs.Start()) << pacs.Diagnostics();

#include "support/TestSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

class OrthancPeer {
public:
    explicit OrthancPeer(std::string aeTitle = "ORTHANC");
    // Stops Orthanc when it still runs.
    ~OrthancPeer();
    OrthancPeer(const OrthancPeer&) = delete;
    OrthancPeer& operator=(const OrthancPeer&) = delete;

    // An entity Orthanc knows: it may query and retrieve, and it is a move destination.
    OrthancPeer& AddModality(const std::string& aeTitle, int port);
    // Whether Orthanc refuses associations that call another AE title than its own (default
    // true, as a PACS does).
    OrthancPeer& CheckCalledAETitle(bool check);
    // Writes the configuration and starts Orthanc; true once it answers a C-ECHO. Another port
    // is tried when the first was taken.
    bool Start();
    // SIGTERM and a wait for the end.
    void Stop();
    int Port() const { return port_; }
    const std::string& AETitle() const { return aeTitle_; }
    // The configuration and Orthanc's output, for failure messages.
    std::string Diagnostics() const;

private:
    std::string aeTitle_;
    TempDir dir_{"quendra-orthanc"};
    std::vector<std::pair<std::string, int>> modalities_;
    bool checkCalled_ = true;
    int port_ = 0;
    ChildProcess process_;
};

} // namespace TestSupport
