#pragma once
// The four "Advanced" codec dialogs of the "Compression settings" page without their widgets:
// their combo lists and how the entries map to the stored numbers, the ranges of the numeric
// fields, and each dialog's values with the rule that decides whether OK may store them.
//
// The numeric fields refuse what the configuration reader would drop on the next start: the
// JPEG-LS thresholds T1, T2, T3 and LIMIT take 0..128, RESET 0..255, and the JPEG-LS fragment
// size 0..65536.

#include <cstdint>
#include <string>
#include <vector>

#include "Dicom/config/DcmCodecParams.h"

namespace Telvane {

class CheckPrompt;

// ---- combo lists -----------------------------------------------------------------------------

using ComboItems = std::vector<const char*>;

extern const ComboItems kUidCreationItems;        // Automatic, Always, Never
extern const ComboItems kJpegEncColorItems;       // Lossy YCbCr, Lossy RBG, Monochrome
extern const ComboItems kJpegCompressedBitsItems; // Automatic, 8, 12, 16 bits
extern const ComboItems kJpegSubsamplingItems;    // the five subsampling rows
extern const ComboItems kJpegDecColorItems;       // Photometric ... Guess (0..5)
extern const ComboItems kJpegPlanarItems;         // Automatic, Color by pixel, by plane
extern const ComboItems kJpegLsInterleaveItems;   // Automatic, Sample, Line, None
extern const ComboItems kJpegLsPlanarItems;       // Restore, Automatic, by pixel, by plane

// The entry of a combo whose entries are the numbers 0..count-1: the value itself, or -1 (no
// selection) for a value that has no entry.
int ComboIndex(int value, const ComboItems& items);

// Compressed bits: 8 -> 1, 12 -> 2, 16 -> 3, anything else -> 0; and back (no selection or an
// unknown entry gives 0, automatic).
int CompressedBitsToIndex(int bits);
int IndexToCompressedBits(int index);

// Subsampling and the YBR_422 flag: (1, true) -> 1, (1, false) -> 2, (2, false) -> 3,
// (2, true) -> 4, anything else -> 0; and back (no selection or an unknown entry gives entry 0:
// 4:4:4, no YBR_422).
int SubsamplingToIndex(int subsampling, bool useYbr422);
void IndexToSubsampling(int index, int& subsampling, bool& useYbr422);

// ---- numeric field ranges --------------------------------------------------------------------

struct CodecFieldRange {
    std::int64_t minimum;
    std::int64_t maximum;
};

extern const CodecFieldRange kFragmentSizeRange;       // 0..1073741824 (JPEG, JPEG 2000, RLE)
extern const CodecFieldRange kJpegLsFragmentSizeRange; // 0..65536
extern const CodecFieldRange kJpegSelectionValueRange; // 1..7
extern const CodecFieldRange kJpegPointTransformRange; // 0..15
extern const CodecFieldRange kJpegLsThresholdRange;    // 0..128 (T1, T2, T3, LIMIT)
extern const CodecFieldRange kJpegLsResetRange;        // 0..255

// ---- dialog values ---------------------------------------------------------------------------
// Combos hold an entry index (-1: no selection), check boxes a bool, edits their value. Load
// fills the values from the record; Store writes them into it and returns true, or returns false
// and leaves the record untouched when a required combo has no selection.

struct JpegCodecForm {
    int uidCreation = 0; // required
    bool huffmanOptimize = true;
    bool predictor6Workaround = false;
    bool createOffsetTable = true;
    bool secondaryCapture = false;
    bool acceptWrongPaletteTags = false;
    bool acrNemaCompatibility = false;
    bool trueLossless = true;
    int encColorConversion = 0; // required
    int compressedBits = 0;     // entry of the compressed-bits list
    int subsampling = 0;        // entry of the subsampling list
    std::uint32_t fragmentSize = 0;
    std::uint32_t selectionValue = 6;
    bool selectionValueEmpty = false; // the field was left empty (it reads 0)
    std::uint32_t pointTransform = 0;
    int decColorConversion = 0; // required
    int planar = 0;             // required

    void Load(const Dicom::DcmJpegParams& params);
    bool Store(Dicom::DcmJpegParams& params) const;
};
// The check of OK before Store: a selection value outside 1..7 (an empty field) is refused with
// its message, as the router's reader would drop it.
bool CheckJpegCodecForm(const JpegCodecForm& form, CheckPrompt& prompt);

struct Jpeg2000CodecForm {
    int uidCreation = 0; // required
    bool createOffsetTable = true;
    bool secondaryCapture = false;
    std::uint32_t fragmentSize = 0;
    bool ignoreOffsetTable = false;

    void Load(const Dicom::DcmJpeg2000Params& params);
    bool Store(Dicom::DcmJpeg2000Params& params) const;
};

struct JpegLsCodecForm {
    int uidCreation = 0; // required
    bool optionsEnabled = false;
    std::uint32_t t1 = 3;
    std::uint32_t t2 = 7;
    std::uint32_t t3 = 21;
    std::uint32_t reset = 64;
    std::uint32_t limit = 0;
    bool preferCookedMode = true;
    bool secondaryCapture = false;
    bool createOffsetTable = true;
    std::uint32_t fragmentSize = 0;
    int interleaveMode = 2; // required
    bool ignoreOffsetTable = false;
    int planar = 0; // required

    void Load(const Dicom::DcmJpegLsParams& params);
    // The five option values are written whether or not the options are enabled.
    bool Store(Dicom::DcmJpegLsParams& params) const;
};

struct RleCodecForm {
    bool createSopInstanceUid = false;
    bool secondaryCapture = false;
    bool createOffsetTable = true;
    std::uint32_t fragmentSize = 0;
    bool reverseByteOrder = false;

    void Load(const Dicom::DcmRleParams& params);
    // Always true: RLE has no required choice.
    bool Store(Dicom::DcmRleParams& params) const;
};

} // namespace Telvane
