#pragma once
// Receiving the dataset that follows a DIMSE command (a C-STORE's object, a C-FIND's or C-MOVE's
// identifier) within bounds (Dicom::BoundedDatasetParser): its structure is walked while it
// arrives, so that a dataset nested deeper than Dicom::kMaxSequenceNesting is recognised before
// the toolkit's recursive reader could overflow the thread's stack (the rest of it is taken from
// the network and dropped), and a dataset cut short is refused before anything of it is read.
// What the receive holds in memory is taken from the process's budget for received data
// (Dicom::ReceiveBudget) through the caller's account: a dataset it has no room for is refused
// as unreadable (overBudget).

#include "Dicom/core/DcmBoundedParser.h"
#include "Dicom/core/ReceivedObject.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dimse.h>

#include <memory>
#include <optional>
#include <vector>

// How a receive ended.
struct ReceiveOutcome {
    // Bad when the dataset could not be received, came on another presentation context than the
    // command, or could not be read (a dataset that cannot be read is a receive failure, as in the
    // toolkit's own receive).
    OFCondition condition = EC_Normal;
    // With a bad condition: the dataset arrived whole but cannot be read (cut short, malformed,
    // inflating past the bound); parseError says why.
    bool unreadable = false;
    OFCondition parseError = EC_Normal;
    // With unreadable: the memory budget for received data had no room for it (parseError says
    // why).
    bool overBudget = false;
};

// An identifier (C-FIND, C-MOVE).
struct BoundedReceive : ReceiveOutcome {
    // With a good condition: the dataset, or null when it nested too deep.
    std::unique_ptr<DcmDataset> dataset;
};

// memory: what the receive takes is accounted to it, the dataset's share until the account is
// settled or gone (it must outlive the dataset).
BoundedReceive ReceiveBoundedDataset(T_ASC_Association* assoc, T_ASC_PresentationContextID commandContextId,
                                     T_DIMSE_BlockingMode blockMode, int timeout,
                                     Dicom::ReceiveBudget::Account& memory);

// The object of a C-STORE.
struct ReceivedStore : ReceiveOutcome {
    // With a good condition: the object, or none when it nested too deep.
    std::optional<Dicom::ReceivedObject> object;
};

// buffer: where the object's bytes are gathered, whatever becomes of them (the association's: it
// keeps its capacity from one object to the next); the object borrows them from there. most: the
// form the object may take (Dicom::ReceivedObject): Scanned where the walk vouches for it (else
// it is read), ReadKept or Read. An object read keeps its bytes unless `most` is Read (then a
// large buffer is freed at once). memory: the association's account, which holds the buffer's
// capacity; the object's memory is added to it (the caller settles it when the object is done).
ReceivedStore ReceiveStoredObject(T_ASC_Association* assoc, T_ASC_PresentationContextID commandContextId,
                                  T_DIMSE_BlockingMode blockMode, int timeout, std::vector<unsigned char>& buffer,
                                  Dicom::ReceivedObject::Form most, Dicom::ReceiveBudget::Account& memory);

// The transfer syntax of an accepted presentation context; EXS_Unknown when there is none.
E_TransferSyntax AcceptedTransferSyntax(T_ASC_Association* assoc, T_ASC_PresentationContextID contextId);
