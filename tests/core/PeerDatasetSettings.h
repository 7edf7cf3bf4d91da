#pragma once
// The toolkit's settings for datasets from peers as the router sets them at start
// (Dicom::UsePeerDatasetSettings), for as long as the object lives; the settings before are
// restored after, so that the other tests of the program read with the toolkit's defaults.

#include "Dicom/core/DcmBoundedParser.h"

#include <dcmtk/dcmdata/dcobject.h>
#include <dcmtk/dcmdata/dcvr.h>

class PeerDatasetSettings {
public:
    PeerDatasetSettings() { Dicom::UsePeerDatasetSettings(); }
    ~PeerDatasetSettings()
    {
        dcmEnableUnknownVRGeneration.set(unknownVr_);
        dcmEnableUnlimitedTextVRGeneration.set(unlimitedText_);
        dcmIgnoreParsingErrors.set(ignoreErrors_);
        dcmEnableAutomaticInputDataCorrection.set(correction_);
    }
    PeerDatasetSettings(const PeerDatasetSettings&) = delete;
    PeerDatasetSettings& operator=(const PeerDatasetSettings&) = delete;

private:
    OFBool unknownVr_ = dcmEnableUnknownVRGeneration.get();
    OFBool unlimitedText_ = dcmEnableUnlimitedTextVRGeneration.get();
    OFBool ignoreErrors_ = dcmIgnoreParsingErrors.get();
    OFBool correction_ = dcmEnableAutomaticInputDataCorrection.get();
};
