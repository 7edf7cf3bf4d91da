#pragma once
// Receiving the dataset that follows a DIMSE command (a C-STORE's object, a C-FIND's or C-MOVE's
// identifier) within bounds (Dicom::BoundedDatasetParser): its structure is walked while it
// arrives, so that a dataset nested deeper than Dicom::kMaxSequenceNesting is recognised before
// the toolkit's recursive reader could overflow the thread's stack (the rest of it is taken from
// the network and dropped), and a dataset cut short is refused before anything of it is read.

#include "core/DcmBoundedParser.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dimse.h>

#include <memory>
#include <vector>

struct BoundedReceive {
    // Bad when the dataset could not be received, came on another presentation context than the
    // command, or could not be read (a dataset that cannot be read is a receive failure, as in the
    // toolkit's own receive).
    OFCondition condition = EC_Normal;
    // With a bad condition: the dataset arrived whole but cannot be read (cut short, malformed,
    // inflating past the bound); parseError says why.
    bool unreadable = false;
    OFCondition parseError = EC_Normal;
    // With a good condition: the dataset, or null when it nested too deep.
    std::unique_ptr<DcmDataset> dataset;
    bool tooDeep = false;
    // False when `dataset` stands in for a dataset that was only scanned (scanOnly): it holds
    // just the SOP Class and Instance UIDs, and the dataset is the kept bytes.
    bool complete = true;
};

// keepEncoded: null, or where the bytes of a dataset that was read go as they arrived (the
// buffer the parser gathers them in; it keeps its capacity); scanOnly: scan them instead of
// reading them where that can be done (see Dicom::BoundedDatasetParser).
BoundedReceive ReceiveBoundedDataset(T_ASC_Association* assoc, T_ASC_PresentationContextID commandContextId,
                                     T_DIMSE_BlockingMode blockMode, int timeout,
                                     std::vector<unsigned char>* keepEncoded = nullptr, bool scanOnly = false);

// The transfer syntax of an accepted presentation context; EXS_Unknown when there is none.
E_TransferSyntax AcceptedTransferSyntax(T_ASC_Association* assoc, T_ASC_PresentationContextID contextId);

// Reads kept bytes of a dataset in its syntax with the toolkit, within the nesting bound: the
// whole dataset, or null when they cannot be read.
std::unique_ptr<DcmDataset> ReadKeptDataset(const std::vector<unsigned char>& bytes, E_TransferSyntax transferSyntax);
