/*
 * Keeps the accept loop's record of association threads as a hand-linked singly linked list of raw
 * nodes, which the list owns and frees only after joining their thread. Add pushes nodes at the
 * head, and Purge unlinks and joins the nodes whose thread has set its done flag. The counting,
 * shutdown and wait helpers walk the list without changing it. The per-node state's mutex guards
 * only the socket number, which ShutdownSocket (accept loop) and ReleaseSocket (association
 * thread) touch from different threads.
 */
#include "AssociationThreadList.h"

#include <sys/socket.h>

#include <chrono>
#include <cstring>

void AssociationThreadState::ShutdownSocket()
{
    std::lock_guard<std::mutex> lock(mutex);
    // The lock is shared with ReleaseSocket, so a socket number that its thread has already given
    // up is not shut down.
    if (socket >= 0)
        shutdown(socket, SHUT_RDWR);
}

void AssociationThreadState::ReleaseSocket()
{
    std::lock_guard<std::mutex> lock(mutex);
    socket = -1;
}

AssociationThreadList::~AssociationThreadList()
{
    // Purge first, so finished threads are joined and freed before the loop blocks on the ones
    // still running.
    Purge();
    // Threads still running at this point are waited for: a thread must never outlive the
    // objects it uses.
    while (m_head != nullptr) {
        AssociationThreadNode* node = m_head;
        m_head = node->next;
        if (node->thread.joinable())
            node->thread.join();
        delete node;
    }
    m_count = 0;
}

void AssociationThreadList::Add(std::unique_ptr<AssociationThreadNode> node, const char* aeTitle)
{
    if (!node)
        return;
    node->startTime = static_cast<int64_t>(std::time(nullptr));
    if (aeTitle != nullptr) {
        // strncpy leaves no terminator when the title fills the buffer, hence the explicit one; a
        // null title leaves the node's zero-filled, empty title.
        std::strncpy(node->aeTitle, aeTitle, sizeof node->aeTitle - 1);
        node->aeTitle[sizeof node->aeTitle - 1] = '\0';
    }
    node->next = m_head;
    m_head = node.release();
    ++m_count;
}

void AssociationThreadList::Purge()
{
    if (m_count <= 0)
        return;
    // Walks a pointer to the incoming link, so the head and inner nodes are unlinked the same way
    // without a special case.
    AssociationThreadNode** link = &m_head;
    while (*link != nullptr) {
        AssociationThreadNode* node = *link;
        if (node->state && node->state->done) {
            *link = node->next;
            if (node->thread.joinable())
                node->thread.join();
            delete node;
            --m_count;
        } else {
            link = &node->next;
        }
    }
}

int AssociationThreadList::Count() const
{
    int n = 0;
    for (const AssociationThreadNode* node = m_head; node != nullptr; node = node->next)
        ++n;
    return n;
}

int AssociationThreadList::CountByAETitle(const char* aeTitle) const
{
    int n = 0;
    // A null title counts the nodes whose stored title is empty.
    const char* wanted = aeTitle ? aeTitle : "";
    for (const AssociationThreadNode* node = m_head; node != nullptr; node = node->next)
        if (std::strcmp(node->aeTitle, wanted) == 0)
            ++n;
    return n;
}

void AssociationThreadList::ShutdownAll()
{
    for (AssociationThreadNode* node = m_head; node != nullptr; node = node->next)
        if (node->state && !node->state->done)
            node->state->ShutdownSocket();
}

bool AssociationThreadList::WaitAll(std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        bool all = true;
        for (AssociationThreadNode* node = m_head; node != nullptr; node = node->next)
            if (node->state && !node->state->done)
                all = false;
        if (all)
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
