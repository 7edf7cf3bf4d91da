#pragma once
// cStoreContext: what one association carries from one C-STORE to the next. Created by the
// association's first C-STORE (VedAzorivScp::PrepareStore), finished once when its command loop
// ends (VedAzorivScp::FinishStore). Every field is read and written on the association's own
// thread, with one exception: while an object whose bytes are kept is forwarded, the spool thread
// (StorePipeline::SpoolWhileRouting) reads those bytes in receiveBuffer (the routing may read them
// here at the same time; nothing writes them). The association's thread waits for it (step 7 of
// the pipeline) before the object is answered; only the next object's receive writes the buffer
// again.

#include "common/DcmStopWatch.h"
#include "Dicom/core/ReceiveBudget.h"
#include "Dicom/scu/DcmStoreScu.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/assoc.h>

#include <cstdint>
#include <memory>
#include <vector>

class VedAzorivScp;

class cStoreContext {
public:
    cStoreContext(VedAzorivScp* scp, T_ASC_Association* association, AssociationNumber associationId)
        : scp(scp), association(association), associationId(associationId)
    {
    }
    cStoreContext(const cStoreContext&) = delete;
    cStoreContext& operator=(const cStoreContext&) = delete;

    VedAzorivScp* scp;                 // not owned
    T_ASC_Association* association;    // the incoming association, not owned
    uint16_t status = 0;               // response status of the last C-STORE
    uint8_t presentationContextId = 0; // of the C-STORE that created the context
    AssociationNumber associationId;   // the association number
    // Routing towards the called entity; null when the router itself is called, the called AE
    // title is not a configured entity, or the SCU could not be made. Connects at its first
    // dataset and is released when the association ends.
    std::unique_ptr<DcmStoreScu> storeScu;
    bool noRouting = false; // the router's own AE title was called
    DcmStopWatch stopWatch; // restarted before each dataset is received
    // What the association holds of the process's memory budget for received data: the capacity
    // of receiveBuffer, and while an object is received and handed on, its dataset and scratch.
    // Declared before the buffer, so that it gives the buffer's share back once the buffer is gone.
    Dicom::ReceiveBudget::Account memory;
    // Every object of the association is gathered here as it arrives, whether its bytes are then
    // kept or not; the object's Dicom::ReceivedObject borrows the bytes it keeps. Once the object
    // is done the buffer is freed, unless it is small enough to be kept for the next one
    // (Dicom::ReceiveBudget::kKeptBetweenObjects).
    std::vector<unsigned char> receiveBuffer;
};
