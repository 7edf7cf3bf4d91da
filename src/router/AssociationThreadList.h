#pragma once
// The association threads of an SCP: one node per thread, newest first. Used only by the
// thread that runs the accept loop; the association threads touch only their own node's
// shared state.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// What an association thread shares with the accept loop: the association's socket (so the
// loop can shut it down on stop) and the "ended" flag set as the thread's last act.
struct AssociationThreadState {
    std::mutex mutex;
    int socket = -1;              // -1 once the association is being dropped
    std::atomic<bool> done{false};

    // Shuts the socket down (both directions) when it is still in use; the association's
    // pending and later reads and writes then fail at once.
    void ShutdownSocket();
    // Marks the socket as gone; called before the association is dropped.
    void ReleaseSocket();
};

struct AssociationThreadNode {
    std::thread thread;
    uint32_t threadId = 0;        // the association number of the thread
    int64_t startTime = 0;        // seconds since 1970
    char aeTitle[256] = {};       // calling AE title, empty when none
    std::shared_ptr<AssociationThreadState> state;
    AssociationThreadNode* next = nullptr;
};

class AssociationThreadList {
public:
    AssociationThreadList() = default;
    // Purges the list; threads still running are then joined (they must have been told to end).
    ~AssociationThreadList();
    AssociationThreadList(const AssociationThreadList&) = delete;
    AssociationThreadList& operator=(const AssociationThreadList&) = delete;

    // Puts a node at the head (start time now, AE title copied, at most 255 characters).
    void Add(std::unique_ptr<AssociationThreadNode> node, const char* aeTitle);
    // Joins and removes the nodes whose thread has ended; running threads stay.
    void Purge();
    // Number of nodes, and of nodes whose AE title equals the given one exactly.
    int Count() const;
    int CountByAETitle(const char* aeTitle) const;
    // Shuts down the socket of every live association.
    void ShutdownAll();
    // Waits until every thread has ended or the time-out passed (checking every 10 ms).
    // True when all have ended.
    bool WaitAll(std::chrono::milliseconds timeout);

private:
    int m_count = 0;
    AssociationThreadNode* m_head = nullptr;
};
