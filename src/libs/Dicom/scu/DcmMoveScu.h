#pragma once
// Carries a C-MOVE that the router received on to the called entity and hands every response
// (status and sub-operation counts) back while the move runs: Move runs on a relay thread and
// queues one record per response; the SCP's association thread takes them with GetNextResponse.

#include <memory>

#include <dcmtk/dcmnet/dimse.h>

#include "Dicom/scu/DcmRelayScu.h"
#include "Dicom/scu/DcmResponseQueue.h"

// One queued C-MOVE response.
struct DcmMoveResponse {
    int number = 0;       // response count of a pending response; 0 = final
    Uint16 status = 0;    // DIMSE status
    Uint16 remaining = 0; // Number of Remaining Sub-operations
    Uint16 completed = 0; // Number of Completed Sub-operations
    Uint16 failed = 0;    // Number of Failed Sub-operations
    Uint16 warning = 0;   // Number of Warning Sub-operations
};

class DcmMoveScu : public DcmRelayScu {
public:
    // The final status queued when the exchange failed before a final response arrived.
    static constexpr Uint16 kFailedExchangeStatus = STATUS_MOVE_Failed_UnableToProcess;

    explicit DcmMoveScu(AssociationNumber number) : DcmRelayScu(number) {}

    // Relay thread: connects, sends the request (SendMove), queues the records and closes the
    // association with SendMove's condition; returns the result of closing. No identifier,
    // connect failure and no accepted context queue nothing. Whatever happens, the consumer is
    // told that the exchange is over.
    OFCondition Move(T_DIMSE_C_MoveRQ* request, DcmDataset* identifier);
    // The C-MOVE exchange on the open association; queues the final record.
    OFCondition SendMove();

    // Association thread: the oldest record, waiting without limit while the exchange runs; null
    // once it is over and nothing is left. The caller owns the record.
    std::unique_ptr<DcmMoveResponse> GetNextResponse() { return queue_.Pop(); }

    // Appends one record; always EC_Normal.
    OFCondition QueueResponse(int number, Uint16 status, Uint16 remaining, Uint16 completed, Uint16 failed,
                              Uint16 warning);

    // The toolkit's callback for each pending response; callbackData is the DcmMoveScu.
    static void MoveSCUCallback(void* callbackData, T_DIMSE_C_MoveRQ* request, int responseCount,
                                T_DIMSE_C_MoveRSP* response);

private:
    T_DIMSE_C_MoveRQ* request_ = nullptr;
    DcmDataset* identifier_ = nullptr;
    DcmResponseQueue<DcmMoveResponse> queue_;
};
