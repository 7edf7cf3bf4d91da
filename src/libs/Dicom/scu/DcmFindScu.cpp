/*
 * Relays a C-FIND through DcmRelayScu. Find opens the relay, looks up the accepted context for the
 * SOP class and runs the toolkit's blocking find. During that call FindSCUCallback queues one
 * record per pending response on queue_. After the exchange Find queues a final record numbered 0
 * and closes the association, and the finisher it creates first ends the queue on every return.
 */
#include "Dicom/scu/DcmFindScu.h"

#include <cstring>

#include <dcmtk/dcmnet/cond.h>

OFCondition DcmFindScu::Find(T_DIMSE_C_FindRQ* request, DcmDataset* identifier)
{
    DcmResponseQueueFinisher<DcmFindResponse> finisher(queue_);
    OFCondition cond = OpenRelay(request, identifier);
    if (cond.bad())
        return cond;

    T_ASC_Association* assoc = GetAssociation();
    // 0 means the peer accepted no context for the request's SOP class.
    const T_ASC_PresentationContextID presId = AcceptedContextId(request->AffectedSOPClassUID);
    if (presId == 0) // the association stays open until the SCU is deleted
        return DIMSE_NOVALIDPRESENTATIONCONTEXTID;

    TraceDump(": C-FIND request", *request, identifier, presId, DIMSE_OUTGOING);

    T_DIMSE_C_FindRSP response;
    std::memset(&response, 0, sizeof response);
    DcmDataset* statusDetail = nullptr;
    int responseCount = 0;
    // this is the callback data, so FindSCUCallback can reach queue_ while this call blocks.
    cond = DIMSE_findUser(assoc, presId, request, identifier, responseCount, FindSCUCallback, this, DimseBlockMode(),
                          DimseTimeoutSeconds(), &response, &statusDetail);
    if (cond.bad())
        Report(kError, "C-FIND failed (%s)", cond.text());

    // The final record holds no identifier, even when the exchange failed.
    auto record = std::make_unique<DcmFindResponse>();
    record->number = 0;
    // After a failed exchange the response holds no final status (at most the last pending one).
    record->status = cond.good() ? response.DimseStatus : kFailedExchangeStatus;
    queue_.Push(std::move(record));

    TraceDump(": C-FIND response", response, statusDetail, presId, DIMSE_INCOMING);
    delete statusDetail;

    return CloseAssociation(cond);
}

void DcmFindScu::FindSCUCallback(void* callbackData, T_DIMSE_C_FindRQ* request, int responseCount,
                                 T_DIMSE_C_FindRSP* response, DcmDataset* responseIdentifiers)
{
    auto* scu = static_cast<DcmFindScu*>(callbackData);
    if (scu == nullptr)
        return;
    if (response != nullptr && responseIdentifiers != nullptr) {
        const std::string title = ": C-FIND response " + std::to_string(responseCount);
        // The callback is not given the context id, so 0 is traced.
        scu->TraceDump(title.c_str(), *response, responseIdentifiers, 0, DIMSE_INCOMING);
    }
    auto record = std::make_unique<DcmFindResponse>();
    record->number = responseCount;
    if (responseIdentifiers != nullptr)
        record->identifier = std::make_unique<DcmDataset>(*responseIdentifiers);
    // Without a response the record is marked pending, so the consumer goes on reading until the
    // final record arrives.
    record->status = response != nullptr ? response->DimseStatus : STATUS_FIND_Pending_MatchesAreContinuing;
    scu->queue_.Push(std::move(record));
}
