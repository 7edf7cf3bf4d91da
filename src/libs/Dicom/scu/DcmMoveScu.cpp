/*
 * Relays a C-MOVE. Move opens the relay, keeps the request and identifier for SendMove and closes
 * with SendMove's condition. SendMove runs the toolkit's blocking move; during it MoveSCUCallback
 * queues a record for each pending response, and afterwards SendMove queues the final record
 * numbered 0. Each record carries the status and the four sub-operation counts, and a count is
 * read only when the response's opts flags mark it present.
 */
#include "Dicom/scu/DcmMoveScu.h"

#include <cstring>

#include <dcmtk/dcmnet/cond.h>

namespace {

// A sub-operation count of a response, 0 when the response does not carry it.
Uint16 Count(const T_DIMSE_C_MoveRSP& response, unsigned int flag, DIC_US value)
{
    // Example: opts with only the completed flag set, completed 3 and remaining 7 give remaining 0
    // and completed 3.
    return (response.opts & flag) ? value : 0;
}

// Queues a record with the status and the sub-operation counts the response carries.
void QueueWithCounts(DcmMoveScu& scu, int number, Uint16 status, const T_DIMSE_C_MoveRSP& response)
{
    scu.QueueResponse(number, status,
                      Count(response, O_MOVE_NUMBEROFREMAININGSUBOPERATIONS, response.NumberOfRemainingSubOperations),
                      Count(response, O_MOVE_NUMBEROFCOMPLETEDSUBOPERATIONS, response.NumberOfCompletedSubOperations),
                      Count(response, O_MOVE_NUMBEROFFAILEDSUBOPERATIONS, response.NumberOfFailedSubOperations),
                      Count(response, O_MOVE_NUMBEROFWARNINGSUBOPERATIONS, response.NumberOfWarningSubOperations));
}

} // namespace

OFCondition DcmMoveScu::Move(T_DIMSE_C_MoveRQ* request, DcmDataset* identifier)
{
    // Declared first so its destructor runs on every return, the early ones included, after any
    // record has been queued.
    DcmResponseQueueFinisher<DcmMoveResponse> finisher(queue_);
    OFCondition cond = OpenRelay(request, identifier);
    if (cond.bad())
        return cond;

    // SendMove reads these members; both are borrowed and valid only while Move runs.
    request_ = request;
    identifier_ = identifier;
    cond = SendMove();
    return CloseAssociation(cond);
}

OFCondition DcmMoveScu::SendMove()
{
    T_ASC_Association* assoc = GetAssociation();
    if (assoc == nullptr || request_ == nullptr)
        return DIMSE_ILLEGALASSOCIATION;
    // Advances the association's message id counter before the exchange.
    assoc->nextMsgID++;

    const T_ASC_PresentationContextID presId = AcceptedContextId(request_->AffectedSOPClassUID);
    if (presId == 0)
        return DIMSE_NOVALIDPRESENTATIONCONTEXTID;

    TraceDump(": C-MOVE request", *request_, identifier_, presId, DIMSE_OUTGOING);

    T_DIMSE_C_MoveRSP response;
    std::memset(&response, 0, sizeof response);
    DcmDataset* statusDetail = nullptr;
    DcmDataset* responseIdentifiers = nullptr;
    // this is the callback data for MoveSCUCallback; the two null arguments pass no sub-operation
    // callback or its data.
    const OFCondition cond = DIMSE_moveUser(assoc, presId, request_, identifier_, MoveSCUCallback, this,
                                            DimseBlockMode(), DimseTimeoutSeconds(), GetNetwork(), nullptr, nullptr,
                                            &response, &statusDetail, &responseIdentifiers, OFFalse);
    if (cond.bad())
        Report(kError, "C-MOVE failed (%s)", cond.text());

    // After a failed exchange the response holds no final status (at most the last pending one).
    QueueWithCounts(*this, 0, cond.good() ? response.DimseStatus : kFailedExchangeStatus, response);

    TraceDump(": C-MOVE response", response, statusDetail, presId, DIMSE_INCOMING);
    delete statusDetail;
    // The identifiers of the final response are freed without being queued.
    delete responseIdentifiers;
    return cond;
}

OFCondition DcmMoveScu::QueueResponse(int number, Uint16 status, Uint16 remaining, Uint16 completed, Uint16 failed,
                                      Uint16 warning)
{
    auto record = std::make_unique<DcmMoveResponse>();
    record->number = number;
    record->status = status;
    record->remaining = remaining;
    record->completed = completed;
    record->failed = failed;
    record->warning = warning;
    queue_.Push(std::move(record));
    return EC_Normal;
}

void DcmMoveScu::MoveSCUCallback(void* callbackData, T_DIMSE_C_MoveRQ* request, int responseCount,
                                 T_DIMSE_C_MoveRSP* response)
{
    auto* scu = static_cast<DcmMoveScu*>(callbackData);
    // A call without a response queues nothing.
    if (scu == nullptr || response == nullptr)
        return;
    const std::string title = ": C-MOVE response " + std::to_string(responseCount);
    scu->TraceDump(title.c_str(), *response, nullptr, 0, DIMSE_INCOMING);
    QueueWithCounts(*scu, responseCount, response->DimseStatus, *response);
}
