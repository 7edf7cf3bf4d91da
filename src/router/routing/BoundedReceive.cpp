#include "BoundedReceive.h"

#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmnet/cond.h>

E_TransferSyntax AcceptedTransferSyntax(T_ASC_Association* assoc, T_ASC_PresentationContextID contextId)
{
    T_ASC_PresentationContext context;
    if (assoc != nullptr && ASC_findAcceptedPresentationContext(assoc->params, contextId, &context).good())
        return DcmXfer(context.acceptedTransferSyntax).getXfer();
    return EXS_Unknown;
}

std::unique_ptr<DcmDataset> ReadKeptDataset(const std::vector<unsigned char>& bytes, E_TransferSyntax transferSyntax)
{
    Dicom::BoundedDatasetParser parser(transferSyntax, Dicom::kMaxSequenceNesting);
    if (!bytes.empty())
        parser.Stream().write(bytes.data(), static_cast<offile_off_t>(bytes.size()));
    parser.Stream().flush();
    if (parser.Finish() != Dicom::BoundedDatasetParser::Result::Parsed)
        return nullptr;
    return parser.Release();
}

BoundedReceive ReceiveBoundedDataset(T_ASC_Association* assoc, T_ASC_PresentationContextID commandContextId,
                                     T_DIMSE_BlockingMode blockMode, int timeout,
                                     std::vector<unsigned char>* keepEncoded, bool scanOnly)
{
    BoundedReceive received;
    // The dataset comes in the transfer syntax of the command's presentation context (one that
    // comes on another context is refused below, as the toolkit does).
    const E_TransferSyntax transferSyntax = AcceptedTransferSyntax(assoc, commandContextId);
    Dicom::BoundedDatasetParser parser(transferSyntax, Dicom::kMaxSequenceNesting, keepEncoded, scanOnly);
    T_ASC_PresentationContextID dataContextId = 0;
    received.condition =
        DIMSE_receiveDataSetInFile(assoc, blockMode, timeout, &dataContextId, &parser.Stream(), nullptr, nullptr);
    if (received.condition.good() && dataContextId != commandContextId)
        received.condition = makeDcmnetCondition(DIMSEC_INVALIDPRESENTATIONCONTEXTID, OF_error,
                                                 "DIMSE: Presentation Contexts of Command and Data Differ");
    if (received.condition.bad())
        return received;
    switch (parser.Finish()) {
    case Dicom::BoundedDatasetParser::Result::Parsed:
        received.complete = parser.Complete();
        received.dataset = parser.Release();
        break;
    case Dicom::BoundedDatasetParser::Result::TooDeep:
        received.tooDeep = true;
        break;
    case Dicom::BoundedDatasetParser::Result::Malformed:
        received.unreadable = true;
        received.parseError = parser.ParseError();
        received.condition = makeDcmnetSubCondition(DIMSEC_RECEIVEFAILED, OF_error, "DIMSE Failed to receive message",
                                                    parser.ParseError());
        break;
    }
    return received;
}
