/*
 * Pseudonymizes patient data for one association. PseudonymizeDataset writes the patient ID, or
 * failing that the accession number, into Patient Name, then deletes Other Patient Names and
 * Patient Comments. PseudonymizeFindRequest blanks a queried patient name and, unless search for
 * all is allowed, refuses a query that puts a wildcard in one of the listed keys. Every log line
 * carries associationId_.
 */
#include "Dicom/scu/DcmPseudo.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include "common/RouterLog.h"

namespace {

// The first value of a top-level element; false when it is missing or unreadable.
bool ReadFirstValue(DcmDataset& dataset, const DcmTagKey& key, OFString& value)
{
    value.clear();
    // OFFalse keeps the search at the top level, so values inside sequences are never read.
    return dataset.findAndGetOFString(key, value, 0, OFFalse).good();
}

void RemoveTopLevel(DcmDataset& dataset, const DcmTagKey& key)
{
    dataset.findAndDeleteElement(key, OFFalse, OFFalse);
}

} // namespace

OFCondition DcmPseudo::PseudonymizeDataset(DcmDataset& dataset) const
{
    OFLOG_TRACE(RouterLogger(), "PSEUDO-" << associationId_ << ": Anonymize dataset");

    OFString value;
    // A missing name is only logged; the pseudonym is still written into it.
    if (!ReadFirstValue(dataset, DCM_PatientName, value))
        OFLOG_WARN(RouterLogger(), "PSEUDO-" << associationId_ << ": No patient name in dataset (ignore for now)");

    OFCondition result = EC_Normal;
    OFString pseudonym;
    if (!ReadFirstValue(dataset, DCM_PatientID, pseudonym)) {
        OFLOG_WARN(RouterLogger(), "PSEUDO-" << associationId_ << ": No patient ID in dataset (DICOM violation)");
        if (!ReadFirstValue(dataset, DCM_AccessionNumber, pseudonym)) {
            OFLOG_ERROR(RouterLogger(),
                        "PSEUDO-" << associationId_
                                  << ": No patient ID and no accession number in dataset (pseudonymizing aborted)");
            // Nothing to put in its place, but the real name must not pass either.
            pseudonym.clear();
            // The empty name is still written and the other names removed below, so the caller
            // gets this error with the dataset already changed.
            result = EC_TagNotFound;
        }
    }

    // OFTrue replaces an existing Patient Name instead of failing on it.
    const OFCondition written = dataset.putAndInsertString(DCM_PatientName, pseudonym.c_str(), OFTrue);
    if (written.bad()) {
        OFLOG_WARN(RouterLogger(), "PSEUDO-" << associationId_ << ": Failed to change attribute 'Patient Name' ("
                                             << written.text() << ")");
        // Returning here skips the removal of Other Patient Names and Patient Comments.
        return written;
    }
    RemoveTopLevel(dataset, DCM_OtherPatientNames);
    RemoveTopLevel(dataset, DCM_PatientComments);
    return result;
}

OFCondition DcmPseudo::PseudonymizeFindRequest(DcmDataset& request, bool searchForAll) const
{
    OFLOG_TRACE(RouterLogger(), "PSEUDO-" << associationId_ << ": Anonymize C-FIND request data (search for all is "
                                          << (searchForAll ? "enabled" : "not enabled") << ")");

    OFString value;
    if (ReadFirstValue(request, DCM_PatientName, value)) {
        // Only a name that is present is overwritten; an empty C-FIND key matches every name, so
        // the query no longer selects by the real name.
        const OFCondition written = request.putAndInsertString(DCM_PatientName, "", OFTrue);
        if (written.bad()) {
            OFLOG_WARN(RouterLogger(), "PSEUDO-" << associationId_ << ": Failed to change attribute 'Patient Name' ("
                                                 << written.text() << ")");
            return written;
        }
    }
    if (searchForAll)
        return EC_Normal;

    static const DcmTagKey keys[] = {
        DCM_StudyDate, DCM_StudyTime,        DCM_AccessionNumber,  DCM_ReferringPhysicianName,
        DCM_PatientID, DCM_StudyInstanceUID, DCM_SeriesInstanceUID};
    for (const DcmTagKey& key : keys) {
        // ReadFirstValue clears value first, so a missing key is checked as empty text and passes.
        ReadFirstValue(request, key, value);
        // Example: an Accession Number of A?1 or a Patient ID of 12* rejects the whole request.
        if (value.find_first_of("*?") != OFString_npos) {
            OFLOG_WARN(
                RouterLogger(),
                "PSEUDO-"
                    << associationId_
                    << ": C-FIND request contains wildcards - reject search (search not allowed by configuration)");
            return EC_SearchForAllNotAllowed;
        }
    }
    return EC_Normal;
}
