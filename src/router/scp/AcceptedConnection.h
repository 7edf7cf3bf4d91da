#pragma once
// Transport layers for the SCP's listening networks that tell the thread which accepted a
// connection about it, before anything is read from the peer. The toolkit accepts a connection
// and reads the association request (and, on the TLS network, runs the handshake) in one call;
// with these layers the accept loop learns when that call has taken its connection off the
// listening socket, so that the reading can go on in the association's own thread while the
// loop accepts the next caller.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/dcmlayer.h>
#include <dcmtk/dcmtls/tlslayer.h>

struct AssociationThreadState;

namespace AcceptedConnection {

// For the calling thread's next receive of an association request: record the accepted
// connection's socket in `state` and mark the connection taken. Cleared by Forget.
void Watch(AssociationThreadState* state);
// For the calling thread's next receive: close the accepted connection at once (nothing is read).
void Refuse();
void Forget();

// Called by the layers below for every accepted connection; false when the connection is to be
// closed.
bool Accept(DcmNativeSocketType socket);

} // namespace AcceptedConnection

// The plain network's layer: TCP connections, as the toolkit's default layer makes them.
class AcceptingTransportLayer : public DcmTransportLayer {
public:
    DcmTransportConnection* createConnection(DcmNativeSocketType openSocket, OFBool useSecureLayer) override;
};

// The TLS network's layer.
class AcceptingTLSTransportLayer : public DcmTLSTransportLayer {
public:
    AcceptingTLSTransportLayer(T_ASC_NetworkRole role, const char* randomSeedFile, OFBool initializeOpenSSL)
        : DcmTLSTransportLayer(role, randomSeedFile, initializeOpenSSL)
    {
    }
    DcmTransportConnection* createConnection(DcmNativeSocketType openSocket, OFBool useSecureLayer) override;
};
