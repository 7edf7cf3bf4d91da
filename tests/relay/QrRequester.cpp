/*
 * Implements the test requester on DcmSCU. The constructor fixes the loopback peer, the timeouts
 * and two Study Root presentation contexts. Open initialises the network and negotiates the
 * association. Find and Move each send one request and turn DCMTK's response objects into owned
 * FindReply and MoveReply values. The two handle*Response overrides only tell DCMTK whether more
 * responses follow. Calls go: constructor, Open, any number of Find or Move, then Close.
 */
#include "QrRequester.h"

#include <cstdio>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

namespace RelayTest {

namespace {

bool Pending(Uint16 status)
{
    // The two C-FIND pending statuses; any other status ends the exchange.
    return status == 0xFF00 || status == 0xFF01;
}

} // namespace

std::string FindReply::Get(const DcmTagKey& key) const
{
    // Starts empty, so a missing identifier or element yields "".
    OFString value;
    if (identifier)
        identifier->findAndGetOFString(key, value);
    return value.c_str();
}

QrRequester::QrRequester(const std::string& callingAETitle, const std::string& calledAETitle, int port)
{
    setAETitle(callingAETitle.c_str());
    setPeerAETitle(calledAETitle.c_str());
    setPeerHostName("127.0.0.1");
    setPeerPort(static_cast<Uint16>(port));
    setACSETimeout(10);
    // Non-blocking DIMSE with a 30 second timeout, so a silent peer ends the wait instead of
    // hanging the test.
    setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    setDIMSETimeout(30);
    OFList<OFString> syntaxes;
    syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
    syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
    addPresentationContext(UID_FINDStudyRootQueryRetrieveInformationModel, syntaxes);
    addPresentationContext(UID_MOVEStudyRootQueryRetrieveInformationModel, syntaxes);
}

bool QrRequester::Open()
{
    OFCondition cond = initNetwork();
    if (cond.good())
        cond = negotiateAssociation();
    if (cond.bad())
        std::fprintf(stderr, "QrRequester: %s\n", cond.text());
    return cond.good();
}

void QrRequester::Close()
{
    if (isConnected())
        releaseAssociation();
}

OFCondition QrRequester::Find(DcmDataset& query, std::vector<FindReply>& replies)
{
    // An empty transfer syntax accepts any context negotiated for the model; 0 means the peer
    // accepted none.
    const T_ASC_PresentationContextID id =
        findPresentationContextID(UID_FINDStudyRootQueryRetrieveInformationModel, "");
    if (id == 0)
        return DIMSE_NOVALIDPRESENTATIONCONTEXTID;
    OFList<QRResponse*> responses;
    const OFCondition cond = sendFINDRequest(id, &query, &responses);
    // Each response is copied out and then deleted here; the identifier is duplicated so the reply
    // stays usable after the delete.
    for (QRResponse* response : responses) {
        FindReply reply;
        reply.status = response->m_status;
        if (response->m_dataset != nullptr)
            reply.identifier = std::make_unique<DcmDataset>(*response->m_dataset);
        replies.push_back(std::move(reply));
        delete response;
    }
    // Replies gathered before a failure are kept; the condition tells whether the exchange ended
    // properly.
    return cond;
}

OFCondition QrRequester::Move(const std::string& destination, DcmDataset& query, std::vector<MoveReply>& replies)
{
    const T_ASC_PresentationContextID id =
        findPresentationContextID(UID_MOVEStudyRootQueryRetrieveInformationModel, "");
    if (id == 0)
        return DIMSE_NOVALIDPRESENTATIONCONTEXTID;
    OFList<RetrieveResponse*> responses;
    const OFCondition cond = sendMOVERequest(id, destination.c_str(), &query, &responses);
    for (RetrieveResponse* response : responses) {
        MoveReply reply;
        reply.status = response->m_status;
        reply.remaining = response->m_numberOfRemainingSubops;
        reply.completed = response->m_numberOfCompletedSubops;
        reply.failed = response->m_numberOfFailedSubops;
        reply.warning = response->m_numberOfWarningSubops;
        replies.push_back(reply);
        delete response;
    }
    return cond;
}

OFCondition QrRequester::handleFINDResponse(const T_ASC_PresentationContextID, QRResponse* response,
                                            OFBool& waitForNextResponse)
{
    // Keeps waiting only while the status is pending; a final status or a missing response stops
    // it.
    waitForNextResponse = response != nullptr && Pending(response->m_status);
    return EC_Normal;
}

OFCondition QrRequester::handleMOVEResponse(const T_ASC_PresentationContextID, RetrieveResponse* response,
                                            OFBool& waitForNextResponse)
{
    // For C-MOVE only 0xFF00 counts as pending.
    waitForNextResponse = response != nullptr && response->m_status == 0xFF00;
    return EC_Normal;
}

std::unique_ptr<DcmDataset> StudyQuery(const std::vector<std::pair<DcmTagKey, std::string>>& keys)
{
    auto query = std::make_unique<DcmDataset>();
    query->putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
    // An empty value inserts an empty element, which matches any value and asks the peer to return
    // that attribute.
    for (const auto& [key, value] : keys)
        query->putAndInsertString(key, value.c_str());
    return query;
}

} // namespace RelayTest
