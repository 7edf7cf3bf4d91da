#pragma once
// cRelayContext: what ties one relayed C-FIND or C-MOVE together: the handler on the association's
// thread, the provider callbacks on the same thread, and the relay thread that runs the outgoing
// find or move through the SCU. One per relayed request; nothing survives it.
//
// The handler creates the context and the SCU before the relay thread starts; the destructor
// waits for the relay thread before the SCU goes, so the SCU and the copy of the request
// identifier outlive every use on that thread.

#include "common/AssociationNumber.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dimse.h>

#include <cstdint>
#include <memory>
#include <thread>

class VedAzorivScp;

// Request: T_DIMSE_C_FindRQ or T_DIMSE_C_MoveRQ; Scu: DcmFindScu or DcmMoveScu.
template <typename Request, typename Scu>
class cRelayContext {
public:
    cRelayContext(VedAzorivScp* scp, AssociationNumber associationId) : scp(scp), associationId(associationId) {}
    // Waits without limit for a relay thread that was started, then lets the SCU go.
    ~cRelayContext() { Join(); }
    cRelayContext(const cRelayContext&) = delete;
    cRelayContext& operator=(const cRelayContext&) = delete;

    // Waits for the relay thread, if one was started; afterwards nothing runs on the context but
    // the caller.
    void Join()
    {
        if (thread.joinable())
            thread.join();
    }

    VedAzorivScp* scp;                        // not owned
    T_ASC_Association* association = nullptr; // the incoming association, not owned
    uint16_t status = 0;                      // 0 once the relay is prepared
    uint8_t presentationContextId = 0;        // of the request
    AssociationNumber associationId;          // the association number; prefix of the log lines
    Request* request = nullptr;               // the command to relay, not owned
    std::unique_ptr<Scu> scu;                 // the relay SCU
    // The relay's own copy of the request identifier: the toolkit's provider owns and frees the
    // one it received (on a cancel even while the relay still runs).
    std::unique_ptr<DcmDataset> requestIdentifiers;
    std::thread thread; // the relay thread; not joinable until started
};
