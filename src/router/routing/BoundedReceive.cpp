/*
 * Receives the dataset that follows a DIMSE command through a bounded parser, and turns the
 * parser's result into a ReceiveOutcome. AcceptedTransferSyntax gives the syntax the parser reads
 * with. ReceiveBoundedDataset and ReceiveStoredObject each build a parser, hand it to the shared
 * Receive step, and then take the dataset or object from it. The toolkit writes into the parser's
 * stream, so the parser must live until Receive returns.
 */
#include "router/routing/BoundedReceive.h"

#include "Dicom/core/DcmUtils.h"

#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmnet/cond.h>

#include <utility>

namespace {

// Receives the dataset into the parser and finishes it; true when it was parsed.
bool Receive(T_ASC_Association* assoc, T_ASC_PresentationContextID commandContextId, T_DIMSE_BlockingMode blockMode,
             int timeout, Dicom::BoundedDatasetParser& parser, ReceiveOutcome& received)
{
    // The toolkit fills this in with the context the data came on; it is compared with the
    // command's context below.
    T_ASC_PresentationContextID dataContextId = 0;
    received.condition =
        DIMSE_receiveDataSetInFile(assoc, blockMode, timeout, &dataContextId, &parser.Stream(), nullptr, nullptr);
    // The check runs only after a good receive, so a failure from the toolkit keeps its own
    // condition.
    if (received.condition.good() && dataContextId != commandContextId)
        received.condition = makeDcmnetCondition(DIMSEC_INVALIDPRESENTATIONCONTEXTID, OF_error,
                                                 "DIMSE: Presentation Contexts of Command and Data Differ");
    if (received.condition.bad())
        return false;
    // When the result is TooDeep, this returns false but the condition stays good. Callers read
    // that as "no dataset", not as an error.
    switch (parser.Finish()) {
    case Dicom::BoundedDatasetParser::Result::Parsed: return true;
    case Dicom::BoundedDatasetParser::Result::TooDeep: return false;
    case Dicom::BoundedDatasetParser::Result::Malformed:
        received.unreadable = true;
        received.overBudget = parser.OverBudget();
        received.parseError = parser.ParseError();
        received.condition = makeDcmnetSubCondition(DIMSEC_RECEIVEFAILED, OF_error, "DIMSE Failed to receive message",
                                                    parser.ParseError());
        return false;
    }
    // Reached only for a result value not listed above.
    return false;
}

} // namespace

E_TransferSyntax AcceptedTransferSyntax(T_ASC_Association* assoc, T_ASC_PresentationContextID contextId)
{
    T_ASC_PresentationContext context;
    // A null association, or a context id that was not accepted, gives EXS_Unknown, and the parser
    // is then built with that syntax.
    if (assoc != nullptr && ASC_findAcceptedPresentationContext(assoc->params, contextId, &context).good())
        return DcmXfer(context.acceptedTransferSyntax).getXfer();
    return EXS_Unknown;
}

BoundedReceive ReceiveBoundedDataset(T_ASC_Association* assoc, T_ASC_PresentationContextID commandContextId,
                                     T_DIMSE_BlockingMode blockMode, int timeout, Dicom::ReceiveBudget::Account& memory)
{
    BoundedReceive received;
    // The dataset comes in the transfer syntax of the command's presentation context (one that
    // comes on another context is refused, as the toolkit does).
    Dicom::BoundedDatasetParser parser(AcceptedTransferSyntax(assoc, commandContextId), Dicom::kMaxSequenceNesting,
                                       nullptr, false, &memory);
    // On failure or TooDeep, dataset stays null.
    if (Receive(assoc, commandContextId, blockMode, timeout, parser, received))
        received.dataset = parser.Release();
    return received;
}

ReceivedStore ReceiveStoredObject(T_ASC_Association* assoc, T_ASC_PresentationContextID commandContextId,
                                  T_DIMSE_BlockingMode blockMode, int timeout, std::vector<unsigned char>& buffer,
                                  Dicom::ReceivedObject::Form most, Dicom::ReceiveBudget::Account& memory)
{
    using Form = Dicom::ReceivedObject::Form;
    ReceivedStore received;
    const E_TransferSyntax syntax = AcceptedTransferSyntax(assoc, commandContextId);
    // Scanning is enabled only when most is Scanned; the raw bytes are gathered in buffer.
    Dicom::BoundedDatasetParser parser(syntax, Dicom::kMaxSequenceNesting, &buffer, most == Form::Scanned, &memory);
    if (!Receive(assoc, commandContextId, blockMode, timeout, parser, received))
        return received;
    // An incomplete parse means the walk only scanned the object. It is kept as raw bytes,
    // together with the syntax and the SOP UIDs found while scanning.
    if (!parser.Complete()) {
        Dicom::ObjectBytes asReceived;
        asReceived.bytes = buffer;
        asReceived.transferSyntax = syntax;
        Dicom::getSopUids(parser.ScannedUids(), asReceived.sopClassUid, asReceived.sopInstanceUid);
        received.object = Dicom::ReceivedObject::Scanned(std::move(asReceived));
    } else if (most == Form::Read) {
        received.object = Dicom::ReceivedObject::Read(parser.Release());
        // Nothing borrows the bytes: a large buffer need not be held while the object goes on.
        memory.Shrink(buffer);
    } else {
        // The parsed dataset is kept together with buffer, whose bytes the object borrows.
        received.object = Dicom::ReceivedObject::ReadKept(parser.Release(), buffer);
    }
    return received;
}
