#pragma once
// The two roads into the spool, as the router takes them: an object is spooled from its dataset,
// or, when nothing changed it since it arrived, from the bytes it arrived in.

#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>

#include "Dicom/forward/DcmSpoolObject.h"

namespace ForwardTest {

enum class Road { Dataset, Bytes };
inline constexpr Road kRoads[] = {Road::Dataset, Road::Bytes};
std::string RoadName(Road road);

// The dataset encoded in the syntax it was read in, as its sender sent it.
std::vector<unsigned char> EncodeAsSent(DcmDataset& dataset);

// One received object as the router hands it to forwarding: the dataset (borrowed), and on the
// byte road also the bytes it arrived in (EncodeAsSent, made now). An object in a deflated syntax,
// or in none, has no bytes to go by, as in the router (Dicom::ReceivedObject).
class Arrival {
public:
    Arrival(DcmDataset* dataset, Road road);
    Arrival(const Arrival&) = delete;
    Arrival& operator=(const Arrival&) = delete;

    DcmDataset* Dataset() const { return dataset_; }
    Dicom::DcmSpoolObject::Bytes Bytes() const { return bytes_; }
    // What the forward list and process are handed.
    Dicom::DcmSpoolObject Object() const { return Dicom::DcmSpoolObject::From(dataset_, Bytes()); }

private:
    DcmDataset* dataset_;
    std::vector<unsigned char> bytes_;
};

} // namespace ForwardTest
