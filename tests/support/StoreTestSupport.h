#pragma once
// Helpers for the C-STORE and forwarding tests: codec registration, pixel and dataset
// comparison, a small C-STORE SCU. Samples are loaded with DicomFiles.h.

#include "support/DicomFiles.h"
#include "support/DicomTestPeer.h"
#include "support/StoreScp.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <cstdint>
#include <dcmtk/dcmdata/dcitem.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace StoreTest {

using Bytes = std::vector<std::uint8_t>;

// Registers the toolkit's JPEG, JPEG-LS and RLE codecs and the JPEG 2000 codec once for the
// whole test program (they stay registered; registration is global in the toolkit).
void RegisterCodecs();

// The pixel data of the dataset decoded into Little Endian Explicit, as bytes (a copy of the
// dataset is decoded; the dataset itself is not changed). Empty when decoding fails.
Bytes DecodedPixels(const DcmDataset& dataset);

// Empty when the two items hold the same elements with the same values (sequences compared item
// by item); else a description of the first difference.
std::string Difference(DcmItem& a, DcmItem& b);

// Sends the datasets with C-STORE over one association from `calling` to `called` on
// 127.0.0.1:port, each in a presentation context of its own (its SOP class with the syntax it was
// read in when that is compressed or deflated, else the three uncompressed syntaxes). The request's Affected SOP Class
// UID is the dataset's own unless `sopClassOverride` is set; a dataset without SOP Instance UID is announced
// as 1.2.3.4. One status per dataset: the response's, or -1
// when the exchange failed. Empty when the association was not accepted.
std::vector<int> StoreOnOneAssociation(int port, const std::string& calling, const std::string& called,
                                       const std::vector<DcmDataset*>& datasets,
                                       const std::string& sopClassOverride = "");

// Shared with the other test areas.
using StoreScp = TestSupport::StoreScp;

// The destinations of the tests that send objects of several syntaxes with conversion off, on the
// routing and on the forwarding road alike: "ALL" (storescp +xa: every syntax), "PLAIN" (storescp:
// the uncompressed syntaxes) and "JPEG" (a test peer that takes Secondary Capture images in JPEG
// Baseline only), with what each must get of each sample: the sample in its own syntax, decoded
// into explicit VR little endian under its own SOP Instance UID, or nothing.
class KeptSyntaxDestinations {
public:
    enum Outcome { Own, Decoded, Refused };
    struct Case {
        std::string ae;
        int port;
        std::vector<Outcome> outcomes; // one for each of Samples()
    };

    // pydicom samples in JPEG Baseline, explicit VR little endian, JPEG 2000 and deflated.
    static const std::vector<std::string>& Samples();
    // Starts the three destinations (false, with the test failed, when one does not start).
    bool Start();
    std::vector<Case> Cases() const;
    // What arrived at the case's destination, by SOP Instance UID; at a storescp, once the files
    // of every sample not refused are there (or a time-out passes).
    std::map<std::string, std::unique_ptr<DcmDataset>> Arrived(const Case& c);
    // Checks, as part of the test, that `sent` arrived (or not) as `outcome` says, with the same
    // pixels; true when it was to arrive.
    static bool ExpectArrived(Outcome outcome, DcmDataset& sent,
                              const std::map<std::string, std::unique_ptr<DcmDataset>>& arrived);

private:
    StoreScp everything_;
    StoreScp uncompressed_;
    std::unique_ptr<TestSupport::DicomTestPeer> jpegOnly_;
};

} // namespace StoreTest
