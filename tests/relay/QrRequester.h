#pragma once
// An in-process C-FIND / C-MOVE requester on DCMTK's DcmSCU (Study Root, loopback), which keeps
// every response with its status, identifier and sub-operation counts.

#include <memory>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmnet/scu.h>

namespace RelayTest {

struct FindReply {
    Uint16 status = 0;
    std::unique_ptr<DcmDataset> identifier; // null when the response carried none
    // The first value of an element of the identifier ("" when absent).
    std::string Get(const DcmTagKey& key) const;
};

struct MoveReply {
    Uint16 status = 0;
    Uint16 remaining = 0, completed = 0, failed = 0, warning = 0;
};

class QrRequester : public DcmSCU {
public:
    QrRequester(const std::string& callingAETitle, const std::string& calledAETitle, int port);

    // Opens the association; false when it was refused or the peer is down.
    bool Open();
    // Sends a Study Root C-FIND and collects every response (the final one last). The condition
    // is that of the exchange: a failure when the association ended before a final response.
    OFCondition Find(DcmDataset& query, std::vector<FindReply>& replies);
    OFCondition Move(const std::string& destination, DcmDataset& query, std::vector<MoveReply>& replies);
    // Releases the association when it is still open.
    void Close();

protected:
    OFCondition handleFINDResponse(const T_ASC_PresentationContextID presID, QRResponse* response,
                                   OFBool& waitForNextResponse) override;
    OFCondition handleMOVEResponse(const T_ASC_PresentationContextID presID, RetrieveResponse* response,
                                   OFBool& waitForNextResponse) override;
};

// A Study Root query: QueryRetrieveLevel STUDY plus the given keys (tag, value).
std::unique_ptr<DcmDataset> StudyQuery(const std::vector<std::pair<DcmTagKey, std::string>>& keys);

} // namespace RelayTest
