/*
 * Keeps a per-thread instruction that the transport layers read each time the toolkit hands them a
 * newly accepted socket. Watch, Refuse and Forget set that instruction around a single receive
 * call. Accept then either refuses the socket, or records it in the watched state and wakes the
 * accept loop waiting on that state.
 */
#include "router/scp/AcceptedConnection.h"

#include "router/scp/AssociationThreadList.h"

namespace AcceptedConnection {

namespace {

struct Watcher {
    AssociationThreadState* state = nullptr;
    bool refuse = false;
};

// Thread-local, so each receive reads only the instruction its own thread set: the accept loop and
// the association threads never see each other's.
thread_local Watcher t_watcher;

} // namespace

void Watch(AssociationThreadState* state)
{
    t_watcher = Watcher{state, false};
}

void Refuse()
{
    t_watcher = Watcher{nullptr, true};
}

void Forget()
{
    t_watcher = Watcher{};
}

bool Accept(DcmNativeSocketType socket)
{
    if (t_watcher.refuse)
        return false;
    if (t_watcher.state != nullptr) {
        t_watcher.state->SetSocket(static_cast<int>(socket));
        t_watcher.state->MarkTaken();
    }
    return true;
}

} // namespace AcceptedConnection

DcmTransportConnection* AcceptingTransportLayer::createConnection(DcmNativeSocketType openSocket, OFBool useSecureLayer)
{
    // Refused: the toolkit closes the socket when no connection is made.
    if (!AcceptedConnection::Accept(openSocket))
        return nullptr;
    return DcmTransportLayer::createConnection(openSocket, useSecureLayer);
}

DcmTransportConnection* AcceptingTLSTransportLayer::createConnection(DcmNativeSocketType openSocket,
                                                                     OFBool useSecureLayer)
{
    if (!AcceptedConnection::Accept(openSocket))
        return nullptr;
    return DcmTLSTransportLayer::createConnection(openSocket, useSecureLayer);
}
