/*
 * Implements the per-connection state and the thread list that the accept loop and the association
 * threads share. Each state's own mutex guards its socket, accept outcome and request deadline,
 * while the list's mutex guards the chain of nodes and their AE titles. The accept loop adds a
 * node before starting its thread, and on each pass runs ShutdownOverdueRequests and Purge. At
 * stop it calls ShutdownAll and WaitAll, and destruction joins whatever remains. A thread gives up
 * its node only by setting done; Purge then joins and deletes it.
 */
#include "router/scp/AssociationThreadList.h"

#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <vector>

void AssociationThreadState::SetSocket(int fd)
{
    std::lock_guard<std::mutex> lock(mutex);
    accepted = true;
    // A socket released before the accept was recorded stays -1, so neither shutdown path touches
    // a descriptor this thread has already given up.
    if (!released)
        socket = fd;
    // The deadline runs from the accept, not from the thread's start; with a zero limit none is
    // armed. Example: limit 60 s, accept at t, overdue from t+60 s.
    if (requestTimeLimit.count() > 0) {
        requestDeadline_ = std::chrono::steady_clock::now() + requestTimeLimit;
        requestPending_ = true;
    }
}

void AssociationThreadState::ShutdownSocket()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (socket >= 0)
        shutdown(socket, SHUT_RDWR);
}

void AssociationThreadState::ReleaseSocket()
{
    std::lock_guard<std::mutex> lock(mutex);
    socket = -1;
    released = true;
}

void AssociationThreadState::MarkTaken()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Repeated calls return here, so the flag goes from false to true once and waiters are
        // woken once.
        if (connectionTaken)
            return;
        connectionTaken = true;
    }
    taken.notify_all();
}

void AssociationThreadState::MarkAcceptFailed(const std::string& reason)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // An empty reason is replaced because the accept loop takes a non-empty acceptFailure as
        // the sign that the accept failed.
        acceptFailure = reason.empty() ? std::string("unknown reason") : reason;
    }
    MarkTaken();
}

bool AssociationThreadState::WasAccepted()
{
    std::lock_guard<std::mutex> lock(mutex);
    return accepted;
}

std::string AssociationThreadState::AcceptFailure()
{
    std::lock_guard<std::mutex> lock(mutex);
    return acceptFailure;
}

bool AssociationThreadState::EndRequestRead()
{
    std::lock_guard<std::mutex> lock(mutex);
    requestPending_ = false;
    // Once pending is cleared the overdue check cannot fire any more; the result tells whether it
    // already shut the socket down.
    return requestOverdue_;
}

bool AssociationThreadState::ShutdownIfRequestOverdue(std::chrono::steady_clock::time_point now)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Fires at most once per request: not while no read is pending, not after it has fired, not
    // before the deadline.
    if (!requestPending_ || requestOverdue_ || now < requestDeadline_)
        return false;
    requestOverdue_ = true;
    if (socket >= 0)
        shutdown(socket, SHUT_RDWR);
    return true;
}

void AssociationThreadState::WaitTaken()
{
    std::unique_lock<std::mutex> lock(mutex);
    // Returns at once when MarkTaken ran before the wait; the predicate also absorbs spurious
    // wakeups.
    taken.wait(lock, [this] { return connectionTaken; });
}

AssociationThreadList::~AssociationThreadList()
{
    Purge();
    // Threads still running at this point are waited for: a thread must never outlive the
    // objects it uses. They are joined without the mutex, which they may still need.
    AssociationThreadNode* head = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The chain is detached under the lock and joined outside it, since a running thread may
        // still need the list's mutex (Reserve) before it can end.
        head = head_;
        head_ = nullptr;
        count_ = 0;
    }
    while (head != nullptr) {
        AssociationThreadNode* node = head;
        head = node->next;
        if (node->thread.joinable())
            node->thread.join();
        delete node;
    }
}

void AssociationThreadList::Add(std::unique_ptr<AssociationThreadNode> node, const char* aeTitle)
{
    if (!node)
        return;
    // The title is truncated to 255 characters with a forced terminator; a null title leaves the
    // node's zeroed title.
    node->startTime = static_cast<int64_t>(std::time(nullptr));
    if (aeTitle != nullptr) {
        std::strncpy(node->aeTitle, aeTitle, sizeof node->aeTitle - 1);
        node->aeTitle[sizeof node->aeTitle - 1] = '\0';
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The list owns the raw pointer from here; only Purge or the destructor deletes it.
    node->next = head_;
    head_ = node.release();
    ++count_;
}

void AssociationThreadList::Purge()
{
    std::vector<AssociationThreadNode*> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count_ <= 0)
            return;
        // A pointer to the link lets a node be unlinked without tracking its predecessor; ended
        // nodes are joined after the lock is released.
        AssociationThreadNode** link = &head_;
        while (*link != nullptr) {
            AssociationThreadNode* node = *link;
            if (node->state && node->state->done) {
                *link = node->next;
                ended.push_back(node);
                --count_;
            } else {
                link = &node->next;
            }
        }
    }
    // "done" is each thread's last act: the joins return at once.
    for (AssociationThreadNode* node : ended) {
        if (node->thread.joinable())
            node->thread.join();
        delete node;
    }
}

int AssociationThreadList::Count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Walks the chain rather than reading count_, so ended but unpurged nodes are included.
    int n = 0;
    for (const AssociationThreadNode* node = head_; node != nullptr; node = node->next)
        ++n;
    return n;
}

int AssociationThreadList::CountLocked(const char* aeTitle) const
{
    int n = 0;
    for (const AssociationThreadNode* node = head_; node != nullptr; node = node->next) {
        // Only threads that won a place in Reserve and have not set done count, so a place is
        // returned by the thread's last act, before Purge runs.
        if (!node->state || !node->state->counted || node->state->done)
            continue;
        if (aeTitle == nullptr || std::strcmp(node->aeTitle, aeTitle) == 0)
            ++n;
    }
    return n;
}

int AssociationThreadList::CountAssociations() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return CountLocked(nullptr);
}

int AssociationThreadList::CountByAETitle(const char* aeTitle) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A null title matches only empty titles here, unlike CountLocked(nullptr), which matches
    // every title.
    return CountLocked(aeTitle ? aeTitle : "");
}

AssociationThreadList::Reservation AssociationThreadList::Reserve(const AssociationThreadState& state,
                                                                  const char* aeTitle, uint32_t maxTotal,
                                                                  uint32_t maxPerEntity)
{
    const char* wanted = aeTitle ? aeTitle : "";
    Reservation reservation;
    std::lock_guard<std::mutex> lock(mutex_);
    reservation.open = CountLocked(nullptr);
    // Example: maxTotal 20 with 20 counted threads refuses and leaves openForAETitle at 0; with 19
    // the per-entity check runs.
    if (static_cast<uint32_t>(reservation.open) >= maxTotal) {
        reservation.result = Reservation::kTotalReached;
        return reservation;
    }
    reservation.openForAETitle = CountLocked(wanted);
    if (static_cast<uint32_t>(reservation.openForAETitle) >= maxPerEntity) {
        reservation.result = Reservation::kPerEntityReached;
        return reservation;
    }
    // If no node holds this state, nothing is counted yet kReserved is still returned.
    for (AssociationThreadNode* node = head_; node != nullptr; node = node->next) {
        if (node->state.get() != &state)
            continue;
        std::strncpy(node->aeTitle, wanted, sizeof node->aeTitle - 1);
        node->aeTitle[sizeof node->aeTitle - 1] = '\0';
        node->state->counted = true;
        break;
    }
    return reservation;
}

void AssociationThreadList::ShutdownAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (AssociationThreadNode* node = head_; node != nullptr; node = node->next)
        if (node->state && !node->state->done)
            node->state->ShutdownSocket();
}

int AssociationThreadList::ShutdownOverdueRequests(std::chrono::steady_clock::time_point now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (AssociationThreadNode* node = head_; node != nullptr; node = node->next)
        if (node->state && !node->state->done && node->state->ShutdownIfRequestOverdue(now))
            ++n;
    return n;
}

bool AssociationThreadList::WaitAll(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        bool all = true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (AssociationThreadNode* node = head_; node != nullptr; node = node->next)
                if (node->state && !node->state->done)
                    all = false;
        }
        if (all)
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
