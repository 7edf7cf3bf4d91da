#pragma once
// Helpers for the JPEG 2000 codec tests: datasets from samples or made up, pixel access,
// codestreams, the independent decoder and the codec registration. Samples are loaded with
// DicomFiles.h.

#include "support/DicomFiles.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace J2KTest {

using Bytes = std::vector<std::uint8_t>;

// Registers the JPEG 2000 codecs (and the toolkit's RLE decoder, for RLE samples) for the
// lifetime of the object.
class CodecScope {
public:
    explicit CodecScope(int uidCreation = 0, bool createOffsetTable = true, unsigned fragmentSize = 0,
                        bool convertToSC = false, bool ignoreOffsetTable = false);
    ~CodecScope();
    CodecScope(const CodecScope&) = delete;
    CodecScope& operator=(const CodecScope&) = delete;
};

// The pixel data of the dataset's current uncompressed representation, as stored bytes
// (little endian on this host).
Bytes PixelBytes(DcmDataset& dataset);

// The codestream of each frame of an encapsulated dataset (fragments of a frame joined; one
// frame per fragment unless the image has a single frame).
std::vector<Bytes> Codestreams(DcmDataset& dataset);

// Describes a made-up image.
struct ImageShape {
    std::uint16_t rows = 16, columns = 16, samples = 1;
    std::uint16_t bitsAllocated = 16, bitsStored = 16, pixelRepresentation = 0;
    std::uint16_t planar = 0;
    int frames = 1; // > 1 adds Number of Frames
    std::string photometric = "MONOCHROME2";
};

// A dataset (CT image SOP class, fresh UIDs) whose sample at (frame, index) is value(frame,
// index); samples are stored at the width of Bits Allocated (8 or 16) and masked to Bits Stored.
std::unique_ptr<DcmDataset> MakeImage(const ImageShape& shape,
                                      const std::function<std::uint32_t(int, std::size_t)>& value);

// Decodes a codestream with opj_decompress into planar raw samples (1 byte up to 8 bits,
// 2 bytes little endian above). ext: "j2k" or "jp2". Empty on failure.
Bytes OpjDecompress(const Bytes& codestream, const std::string& ext);

// Interleaves planar raw samples of `components` planes (bytesPerSample each) into pixel order.
Bytes Interleave(const Bytes& planar, int components, int bytesPerSample);

// Component precision and signedness from the SIZ marker of a codestream (first component).
struct SizInfo {
    int components = 0, precision = 0;
    bool isSigned = false;
    std::uint32_t width = 0, height = 0;
};
SizInfo ReadSiz(const Bytes& codestream);

// Every value of an element, joined by backslashes (empty when absent). Single values: Text()
// of DicomFiles.h.
std::string AllValues(DcmItem& item, const DcmTagKey& key);

} // namespace J2KTest
