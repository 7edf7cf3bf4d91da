/*
 * Runs a storescp child process that stores received objects in a private folder, and reads back
 * what arrived. Start retries up to three times, first on the port chosen at construction and then
 * on fresh ones. Files, InstanceUids and FileInstanceUids all read that folder on each call.
 */
#include "support/StoreScp.h"

#include "support/QrArchive.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

namespace TestSupport {

struct StoreScp::Process {
    ChildProcess child;
    TempDir dir{"quendra-storescp"};
};

StoreScp::StoreScp() : port_(FreePort())
{
}
StoreScp::~StoreScp()
{
    Stop();
}

bool StoreScp::Start(const std::string& aeTitle, const std::vector<std::string>& options)
{
    aeTitle_ = aeTitle;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each attempt replaces the previous Process, so it gets a fresh temporary folder and
        // child.
        process_ = std::make_unique<Process>();
        folder_ = process_->dir / "in";
        fs::create_directories(folder_);
        if (attempt > 0)
            port_ = FreePort();
        std::vector<std::string> argv = {"storescp", "-aet", aeTitle, "-od", folder_.string()};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(std::to_string(port_));
        // A failed spawn goes straight to the next attempt; the port is replaced only from the
        // second attempt on.
        if (!process_->child.Start(argv, {}, process_->dir.path()))
            continue;
        if (WaitForListener(process_->child, port_, std::chrono::seconds(5)))
            return true;
        // A child that never listened is killed and reaped before the next attempt.
        process_->child.Signal(SIGKILL);
        process_->child.Wait();
    }
    return false;
}

void StoreScp::Stop()
{
    if (process_ && process_->child.Running()) {
        process_->child.Signal(SIGTERM);
        process_->child.Wait(std::chrono::seconds(5));
    }
}

std::vector<fs::path> StoreScp::Files() const
{
    std::vector<fs::path> files;
    std::error_code ec;
    // Errors end the scan quietly, so a missing folder gives an empty list; sorting makes the
    // order stable across calls.
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file())
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

std::set<std::string> StoreScp::InstanceUids() const
{
    std::set<std::string> uids;
    for (const fs::path& file : Files())
        uids.insert(FileElement(file, 0x0008, 0x0018));
    return uids;
}

std::vector<std::string> StoreScp::FileInstanceUids() const
{
    std::vector<std::string> uids;
    for (const fs::path& file : Files()) {
        std::string uid = FileElement(file, 0x0008, 0x0018);
        // Values that are empty are left out, while duplicates and the sorted file order are kept.
        if (!uid.empty())
            uids.push_back(std::move(uid));
    }
    return uids;
}

bool StoreScp::WaitForFiles(size_t count, int milliseconds) const
{
    return WaitUntil([&] { return Files().size() >= count; }, std::chrono::milliseconds(milliseconds));
}

std::string StoreScp::Output() const
{
    // Before any Start this is empty; afterwards it gives standard output followed by standard
    // error.
    return process_ ? process_->child.Stdout() + process_->child.Stderr() : std::string();
}

} // namespace TestSupport
