#pragma once
// DcmPseudo: takes the patient's name out of the data that passes through the router. The name
// of a received dataset (or a C-FIND response identifier) is replaced by the dataset's Patient ID,
// or by its Accession Number when it has no Patient ID; in a C-FIND request the name is emptied,
// and wildcard searches on the main study keys can be refused. Only the top level of a dataset is
// looked at.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/ofstd/ofcond.h>

#include "common/AssociationNumber.h"
#include "Dicom/core/DcmConditions.h"

class DcmPseudo {
public:
    // associationId: the number of the association on whose behalf the object works; it names
    // the log lines ("PSEUDO-<n>: ...").
    explicit DcmPseudo(AssociationNumber associationId) : associationId_(associationId) {}

    // Puts the pseudonym into Patient's Name (added when missing) and removes Other Patient Names
    // and Patient Comments. Results:
    //  - EC_Normal: done.
    //  - EC_TagNotFound: the dataset has neither Patient ID nor Accession Number (ERROR logged);
    //    Patient's Name was emptied and the two other attributes removed, so no name is left in
    //    the dataset, but it carries no pseudonym either.
    //  - any other failure: Patient's Name could not be written and may still hold the real name;
    //    the caller must not pass the dataset on.
    OFCondition PseudonymizeDataset(DcmDataset& dataset) const;

    // Empties Patient's Name when present. Unless searchForAll is set, a request that has "*" or
    // "?" in the first value of Study Date, Study Time, Accession Number, Referring Physician's
    // Name, Patient ID, Study Instance UID or Series Instance UID is refused with
    // EC_SearchForAllNotAllowed (DcmConditions.h; test it with IsCondition). A failure to empty the name is returned as
    // well (the request must then not be relayed); otherwise EC_Normal.
    OFCondition PseudonymizeFindRequest(DcmDataset& request, bool searchForAll) const;

private:
    AssociationNumber associationId_;
};
