#pragma once
// Carries a C-FIND that the router received on to the called entity and hands every response
// back while the query runs: Find runs on a relay thread and queues one record per response;
// the SCP's association thread takes them with GetNextResponse.

#include <memory>

#include <dcmtk/dcmnet/dimse.h>

#include "Dicom/scu/DcmRelayScu.h"
#include "Dicom/scu/DcmResponseQueue.h"

// One queued C-FIND response.
struct DcmFindResponse {
    int number = 0;                         // response count of a pending response; 0 = final
    std::unique_ptr<DcmDataset> identifier; // copy of the response identifier; none when final
    Uint16 status = 0;                      // DIMSE status
};

class DcmFindScu : public DcmRelayScu {
public:
    // The final status queued when the exchange failed before a final response arrived.
    static constexpr Uint16 kFailedExchangeStatus = STATUS_FIND_Failed_UnableToProcess;

    explicit DcmFindScu(AssociationNumber number) : DcmRelayScu(number) {}

    // Relay thread: connects to the destination, sends the request with the identifier (both
    // borrowed for the call), queues a record per pending response and a final record, and closes
    // the association. Returns the result of closing (the query's outcome travels in the records'
    // statuses). No identifier: DIMSE_NODATAAVAILABLE; connect failure: its condition; no
    // accepted context for the SOP class: DIMSE_NOVALIDPRESENTATIONCONTEXTID. These queue
    // nothing. Whatever happens, the consumer is told that the exchange is over.
    OFCondition Find(T_DIMSE_C_FindRQ* request, DcmDataset* identifier);

    // Association thread: the oldest record, waiting without limit while the exchange runs; null
    // once it is over and nothing is left. The caller owns the record.
    std::unique_ptr<DcmFindResponse> GetNextResponse() { return queue_.Pop(); }

    // The toolkit's callback for each pending response; callbackData is the DcmFindScu.
    static void FindSCUCallback(void* callbackData, T_DIMSE_C_FindRQ* request, int responseCount,
                                T_DIMSE_C_FindRSP* response, DcmDataset* responseIdentifiers);

private:
    DcmResponseQueue<DcmFindResponse> queue_;
};
