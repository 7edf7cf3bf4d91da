#pragma once
// DcmConvert: changes the transfer syntax of a dataset in memory, with the representation
// parameter that the configured codec settings give for the target syntax, and logs what it did,
// how long it took and how much the encoded size changed.

#include <ostream>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/ofstd/ofcond.h>

#include "Dicom/config/DcmCodecParams.h"

class DcmConvert {
public:
    // name: the prefix of every log line of this converter ("SCU-7", "FORWARD-3").
    explicit DcmConvert(std::string name);

    // Converts the dataset in place into the target syntax (convertDataset) and turns every
    // exception into EC_CannotChangeRepresentation, with ERROR "<name>: Unknown exception".
    // A good result means the dataset can now be written in the target syntax; after a bad one
    // it keeps whatever representation the toolkit left and must not be sent in the target.
    // params may be null (every codec then uses its own defaults). The codecs must have been
    // registered before; one dataset is converted by one thread at a time.
    OFCondition convert(DcmDataset* dataset, const DcmXfer& target, const Dicom::DcmCodecParams* params) const;

    // The conversion itself. A target equal to the syntax in which the dataset was read or
    // received gives EC_Normal at once, without touching the dataset or logging.
    OFCondition convertDataset(DcmDataset* dataset, const DcmXfer& target, const Dicom::DcmCodecParams* params) const;

    const std::string& GetName() const { return name_; }

private:
    std::string name_;
};

// The UIDs of the 27 transfer syntaxes the router's SCUs convert from and into: the three
// uncompressed ones first, then JPEG, JPEG-LS, RLE, deflated and JPEG 2000.
std::vector<std::string> ConvertibleTransferSyntaxes();

// A transfer syntax as the log lines show it: its UID, "/" and its name
// ("1.2.840.10008.1.2.4.91/JPEG 2000 (Lossless or Lossy)").
std::string XferText(const DcmXfer& xfer);
std::ostream& operator<<(std::ostream& out, const DcmXfer& xfer);
