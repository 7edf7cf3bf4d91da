#pragma once
// The association threads of an SCP: one node per thread, newest first. The thread that runs
// the accept loop adds and purges nodes; the association threads, which read their own request,
// reserve their place under the limits. One mutex guards the list.

#include "common/AssociationNumber.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// What an association thread shares with the accept loop: the connection's socket (so the loop
// can shut it down on stop), whether the thread has taken its connection off the listening
// socket (or why it could not), the time by which its association request must have been read,
// whether it holds a place under the association limits, and the "ended" flag set as the
// thread's last act.
struct AssociationThreadState {
    std::mutex mutex;
    std::condition_variable taken;
    int socket = -1;              // -1 before the connection is accepted and once it is dropped
    bool connectionTaken = false; // the accept step of the thread is over (guarded by mutex)
    bool accepted = false;        // a connection was accepted (guarded by mutex)
    bool released = false;        // the socket was given up; a late accept must not record it
    std::string acceptFailure;    // why no connection could be accepted (guarded by mutex)
    // The whole request read (and TLS handshake) must end within this time from the accept;
    // 0: no bound of its own. Set before the thread starts.
    std::chrono::seconds requestTimeLimit{0};
    std::atomic<bool> counted{false}; // holds a place under the limits (set by the list)
    std::atomic<bool> done{false};

    // Records the socket of the accepted connection (unless it has been released already) and
    // starts the request's time limit.
    void SetSocket(int fd);
    // Shuts the socket down (both directions) when it is still in use; the connection's pending
    // and later reads and writes then fail at once.
    void ShutdownSocket();
    // Marks the socket as gone; called before the association is dropped.
    void ReleaseSocket();
    // The thread has accepted its connection, or found none: the accept loop may go on.
    void MarkTaken();
    // The thread could not accept the waiting connection (the connection is still waiting):
    // records why and marks the step over.
    void MarkAcceptFailed(const std::string& reason);
    // Waits until MarkTaken has been called.
    void WaitTaken();
    bool WasAccepted();
    // Why the accept failed; empty when it did not (or has not happened yet).
    std::string AcceptFailure();
    // The request has been read (or its read has failed): its time limit ends. True when the
    // limit had passed and the socket was shut down for it.
    bool EndRequestRead();
    // Shuts the socket down when the request is still being read past its time limit. True when
    // it did so now.
    bool ShutdownIfRequestOverdue(std::chrono::steady_clock::time_point now);

private:
    std::chrono::steady_clock::time_point requestDeadline_{};
    bool requestPending_ = false;
    bool requestOverdue_ = false;
};

struct AssociationThreadNode {
    std::thread thread;
    AssociationNumber threadId = 0; // the association number of the thread
    int64_t startTime = 0;          // seconds since 1970
    char aeTitle[256] = {};         // calling AE title, empty until the thread has read its request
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
    // Number of nodes.
    int Count() const;
    // Number of live associations that hold a place under the limits, in all and with the given
    // calling AE title (exact).
    int CountAssociations() const;
    int CountByAETitle(const char* aeTitle) const;

    // The outcome of Reserve: the counts it saw (the per-entity count only when the total was
    // below its limit) and which limit refused the place, if any.
    struct Reservation {
        int open = 0;
        int openForAETitle = 0;
        enum { kReserved, kTotalReached, kPerEntityReached } result = kReserved;
    };
    // Checks both limits and, when neither is reached, counts the thread of `state` with the AE
    // title: one step under the list's mutex, so that requests read at the same time cannot
    // pass a limit together. The place is given back when the thread ends.
    Reservation Reserve(const AssociationThreadState& state, const char* aeTitle, uint32_t maxTotal,
                        uint32_t maxPerEntity);

    // Shuts down the socket of every live thread's connection.
    void ShutdownAll();
    // Shuts down the connections whose association request is still being read past its time
    // limit (AssociationThreadState::ShutdownIfRequestOverdue); returns how many.
    int ShutdownOverdueRequests(std::chrono::steady_clock::time_point now);
    // Waits until every thread has ended or the time-out passed (checking every 10 ms).
    // True when all have ended.
    bool WaitAll(std::chrono::milliseconds timeout);

private:
    int CountLocked(const char* aeTitle) const;

    mutable std::mutex mutex_;
    int count_ = 0;
    AssociationThreadNode* head_ = nullptr;
};
