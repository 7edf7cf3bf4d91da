#pragma once
// Codec settings of the configuration: one plain record per codec family. Enumerated values are
// the numbers of DCMTK's corresponding codec enumerations, passed through unchanged. The records
// are handed by address to the codec registration at start-up and to every transfer-syntax
// conversion.

#include <cstdint>

namespace Dicom {

// JPEG (section "jpeg" of router.xml). The members marked "not stored" exist in memory only.
struct DcmJpegParams {
    int enccolorconversion = 0;          // colour-space conversion of the encoder (0..2)
    int deccolorconversion = 0;          // colour-space conversion of the decoder
    int planar = 0;                      // planar configuration of decoded images (0..2)
    bool predictor6workaround = false;   // decoder workaround for lossless predictor 6
    int uidcreation = 0;                 // new SOP Instance UID, encoder and decoder (0..2)
    bool huffmanoptimize = true;         // optimised Huffman tables
    int smoothing = 0;                   // smoothing factor 0..100
    int compressedbits = 0;              // forced bit depth: 0 automatic, 8, 12 or 16
    int fragmentsize = 0;                // kbytes, 0 = one fragment per frame
    bool createoffsettable = true;       // create the basic offset table
    int subsampling = 0;                 // chroma subsampling of the lossy processes (0..2)
    bool useybr422 = false;              // write YBR_FULL_422
    bool secondarycapture = false;       // convert to Secondary Capture
    uint32_t windowType = 0;             // not stored: VOI window mode (images > 8 bits)
    uint32_t windowParameter = 0;        // not stored: parameter of that mode
    double voiCenter = 0.0;              // not stored: explicit VOI window centre
    double voiWidth = 0.0;               // not stored: explicit VOI window width
    uint32_t roiLeft = 0;                // not stored: region of a region-based VOI window
    uint32_t roiTop = 0;                 // not stored
    uint32_t roiWidth = 0;               // not stored
    uint32_t roiHeight = 0;              // not stored
    bool usePixelValues = true;          // not stored: lossy range from the pixel values
    bool useModalityRescale = false;     // not stored: modality rescale before lossy encoding
    bool acceptwrongpalettetags = false; // accept wrong palette attribute tags
    bool acrnemacompatibility = false;   // ACR-NEMA compatible encoding
    bool truelossless = true;            // true lossless mode of the lossless processes
    int sv = 6;                          // selection value (predictor) 1..7
    int pt = 0;                          // point transform 0..15
    int quality = 90;                    // quality of the lossy processes 0..100
};

// RLE: not in router.xml; the reader and the writer leave it alone.
struct DcmRleParams {
    bool createSOPInstanceUID = false;
    bool reverseDecompressionByteOrder = false;
    uint32_t fragmentSize = 0;
    bool createOffsetTable = true;
    bool convertToSC = false;
};

// JPEG 2000 (section "jpeg2000").
struct DcmJpeg2000Params {
    int uidcreation = 0;
    bool createoffsettable = true;
    int fragmentsize = 0;
    bool secondarycapture = false;
    bool ignoreoffsettable = false;
    int ratio = 1; // lossy conversion: 1 codes lossless, other values about 1:ratio
};

// JPEG-LS (section "jpegls").
struct DcmJpegLsParams {
    uint16_t deviation = 2; // allowed sample deviation of near-lossless coding
    bool optionsenabled = false;
    uint16_t t1 = 3;
    uint16_t t2 = 7;
    uint16_t t3 = 21;
    uint16_t reset = 64;
    uint16_t limit = 0;
    bool prefercookedmode = true;
    int fragmentsize = 0;
    int uidcreation = 0;
    bool secondarycapture = false;
    bool createoffsettable = true;
    int planar = 0;
    bool ignoreoffsettable = false;
    int interleavemode = 2;
};

struct DcmCodecParams {
    DcmJpegParams jpeg;
    DcmRleParams rle;
    DcmJpeg2000Params jpeg2000;
    DcmJpegLsParams jpegls;
};

} // namespace Dicom
