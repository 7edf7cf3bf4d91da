/*
 * Receives one command's dataset through a bounded parser stream and turns the parser's verdict
 * into a BoundedReceive. The result is a parsed dataset, a too-deep flag with a good condition, or
 * a receive-failure condition that carries the parse error.
 */
#include "BoundedReceive.h"

#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmnet/cond.h>

BoundedReceive ReceiveBoundedDataset(T_ASC_Association* assoc, T_ASC_PresentationContextID commandContextId,
                                     T_DIMSE_BlockingMode blockMode, int timeout,
                                     std::vector<unsigned char>* keepEncoded)
{
    BoundedReceive received;
    // The dataset comes in the transfer syntax of the command's presentation context (one that
    // comes on another context is refused below, as the toolkit does).
    E_TransferSyntax transferSyntax = EXS_Unknown;
    T_ASC_PresentationContext context;
    // With no association, or no accepted context of that ID, the parser is given EXS_Unknown.
    if (assoc != nullptr && ASC_findAcceptedPresentationContext(assoc->params, commandContextId, &context).good())
        transferSyntax = DcmXfer(context.acceptedTransferSyntax).getXfer();
    Dicom::BoundedDatasetParser parser(transferSyntax, Dicom::kMaxSequenceNesting, keepEncoded);
    T_ASC_PresentationContextID dataContextId = 0;
    // The toolkit writes into parser.Stream(), so parsing runs while the bytes arrive; the context
    // ID is checked only after the whole dataset is in.
    received.condition =
        DIMSE_receiveDataSetInFile(assoc, blockMode, timeout, &dataContextId, &parser.Stream(), nullptr, nullptr);
    if (received.condition.good() && dataContextId != commandContextId)
        received.condition = makeDcmnetCondition(DIMSEC_INVALIDPRESENTATIONCONTEXTID, OF_error,
                                                 "DIMSE: Presentation Contexts of Command and Data Differ");
    if (received.condition.bad())
        return received;
    switch (parser.Finish()) {
    case Dicom::BoundedDatasetParser::Result::Parsed:
        received.dataset = parser.Release();
        break;
    // TooDeep leaves the condition good and the dataset null, so callers must test tooDeep before
    // using dataset.
    case Dicom::BoundedDatasetParser::Result::TooDeep:
        received.tooDeep = true;
        break;
    case Dicom::BoundedDatasetParser::Result::Malformed:
        received.condition = makeDcmnetSubCondition(DIMSEC_RECEIVEFAILED, OF_error, "DIMSE Failed to receive message",
                                                    parser.ParseError());
        break;
    }
    return received;
}
