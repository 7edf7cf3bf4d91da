#pragma once
// storescp as a destination on 127.0.0.1 and a free port, writing what it receives into a folder
// of its own.
//
//     StoreScp sink;
//     ASSERT_TRUE(sink.Start("SINK", {"+xa"}));
//     ... send to sink.Port() ...
//     ASSERT_TRUE(sink.WaitForFiles(1));
//
// The port is drawn at construction, so a destination can name it before the peer starts.

#include "support/TestSupport.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace TestSupport {

class StoreScp {
public:
    StoreScp();
    ~StoreScp();
    StoreScp(const StoreScp&) = delete;
    StoreScp& operator=(const StoreScp&) = delete;

    // Starts storescp on Port() with the AE title and extra options (e.g. "+xa", "--ignore");
    // retries with another port when that one was taken. False when it does not come up.
    bool Start(const std::string& aeTitle, const std::vector<std::string>& options = {});
    void Stop();
    int Port() const { return port_; }
    const std::string& AETitle() const { return aeTitle_; }
    const fs::path& Folder() const { return folder_; }
    // The files received so far, sorted by name.
    std::vector<fs::path> Files() const;
    // The SOP Instance UIDs of the files received so far.
    std::set<std::string> InstanceUids() const;
    // The same, one entry per readable file (an instance received twice, with "+uf", shows
    // twice).
    std::vector<std::string> FileInstanceUids() const;
    // Waits until at least `count` files arrived.
    bool WaitForFiles(size_t count, int milliseconds = 10000) const;
    std::string Output() const;

private:
    struct Process;
    std::unique_ptr<Process> process_;
    std::string aeTitle_;
    fs::path folder_;
    int port_ = 0;
};

} // namespace TestSupport
