/*
 * Moves codec settings between DICOM parameter structs and the state of the codec dialogs. Combo
 * lists hold display text whose position is the stored value, two small tables map the
 * compressed-bits and subsampling settings to combo positions, and the ranges bound the numeric
 * edits. Each form's Load turns stored values into combo indices, giving -1 for a value outside
 * its list, and into edit values. Its Store returns false without writing anything when a checked
 * combo index is -1, and otherwise writes every field back. CheckJpegCodecForm validates the
 * selection value and reports a problem through the prompt.
 */
#include "configurator/core/dialogs/CodecDlgsLogic.h"

#include "configurator/core/controls/CheckPrompt.h"

namespace Telvane {

// The position of each entry is the stored value itself, as ComboIndex shows, so inserting an
// entry mid-list would shift the meaning of every later position.
const ComboItems kUidCreationItems{"Automatic", "Always", "Never"};
const ComboItems kJpegEncColorItems{"Lossy YCbCr", "Lossy RBG", "Monochrome"};
const ComboItems kJpegCompressedBitsItems{"Automatic", "Force 8 bits/sample", "force 12 bits/sample (not baseline)",
                                          "force 16 bits/sample (lossless only)"};
const ComboItems kJpegSubsamplingItems{"4:4:4 (YBR_FULL)", "4:2:2 (YBR_422)", "4:2:2 Non-Standard (YBR_FULL)",
                                       "4:1:1 Non-Standard (YBR_FULL)", "4:1:1 Non-Standard (YBR_FULL_422)"};
const ComboItems kJpegDecColorItems{"Photometric", "Lossy only", "Always", "Never", "Guess (lossy only)", "Guess"};
const ComboItems kJpegPlanarItems{"Automatic", "Color by pixel", "Color by plane"};
const ComboItems kJpegLsInterleaveItems{"Automatic", "Sample (color-by-pixel)", "Line (color-by-line)",
                                        "None (color-by-plane)"};
const ComboItems kJpegLsPlanarItems{"Restore", "Automatic", "Color by pixel", "Color by plane"};

// A value that is a valid position is its own index; anything else gives -1, for example 3 against
// the three UID-creation items.
int ComboIndex(int value, const ComboItems& items)
{
    return value >= 0 && value < static_cast<int>(items.size()) ? value : -1;
}

namespace {

// Position i holds the bits stored for compressed-bits combo index i; position 0 belongs to the
// Automatic entry.
constexpr int kCompressedBits[] = {0, 8, 12, 16};

struct SubsamplingRow {
    int subsampling;
    bool useYbr422;
};
// Row i holds the stored pair for subsampling combo index i: index 1 is subsampling 1 with
// useYbr422 true, and index 2 is subsampling 1 with false.
constexpr SubsamplingRow kSubsamplingRows[] = {{0, false}, {1, true}, {1, false}, {2, false}, {2, true}};

} // namespace

int CompressedBitsToIndex(int bits)
{
    // The search starts at 1, so 0 and any unlisted value, such as 10, fall back to index 0; 12
    // gives 2.
    for (int index = 1; index < 4; ++index)
        if (kCompressedBits[index] == bits)
            return index;
    return 0;
}

int IndexToCompressedBits(int index)
{
    // An out-of-range index stores 0, the value of the first entry.
    return index >= 0 && index < 4 ? kCompressedBits[index] : 0;
}

int SubsamplingToIndex(int subsampling, bool useYbr422)
{
    // A pair that no row holds, such as subsampling 0 with useYbr422 true, gives index 0; storing
    // that writes {0, false}, so loading and then storing changes such a pair.
    for (int index = 1; index < 5; ++index)
        if (kSubsamplingRows[index].subsampling == subsampling && kSubsamplingRows[index].useYbr422 == useYbr422)
            return index;
    return 0;
}

void IndexToSubsampling(int index, int& subsampling, bool& useYbr422)
{
    // An out-of-range index uses row 0, so both outputs are always written.
    const SubsamplingRow& row = kSubsamplingRows[index >= 0 && index < 5 ? index : 0];
    subsampling = row.subsampling;
    useYbr422 = row.useYbr422;
}

// Of these bounds, only the selection value range is checked in this file, by CheckJpegCodecForm.
const CodecFieldRange kFragmentSizeRange{0, 1073741824};
const CodecFieldRange kJpegLsFragmentSizeRange{0, 65536};
const CodecFieldRange kJpegSelectionValueRange{1, 7};
const CodecFieldRange kJpegPointTransformRange{0, 15};
const CodecFieldRange kJpegLsThresholdRange{0, 128};
const CodecFieldRange kJpegLsResetRange{0, 255};

namespace {

// A stored number as an edit shows it: negative values (only possible in memory) as 0.
std::uint32_t FieldValue(int value)
{
    // -5 shows as 0, and 42 shows as 42.
    return value < 0 ? 0u : static_cast<std::uint32_t>(value);
}

} // namespace

void JpegCodecForm::Load(const Dicom::DcmJpegParams& params)
{
    // Combo fields go through ComboIndex, so a stored value outside the list loads as -1 and then
    // makes Store return false.
    uidCreation = ComboIndex(params.uidcreation, kUidCreationItems);
    huffmanOptimize = params.huffmanoptimize;
    predictor6Workaround = params.predictor6workaround;
    createOffsetTable = params.createoffsettable;
    secondaryCapture = params.secondarycapture;
    acceptWrongPaletteTags = params.acceptwrongpalettetags;
    acrNemaCompatibility = params.acrnemacompatibility;
    trueLossless = params.truelossless;
    encColorConversion = ComboIndex(params.enccolorconversion, kJpegEncColorItems);
    // These two mapped settings load through the tables instead and fall back to index 0, never
    // -1.
    compressedBits = CompressedBitsToIndex(params.compressedbits);
    subsampling = SubsamplingToIndex(params.subsampling, params.useybr422);
    fragmentSize = FieldValue(params.fragmentsize);
    selectionValue = FieldValue(params.sv);
    pointTransform = FieldValue(params.pt);
    decColorConversion = ComboIndex(params.deccolorconversion, kJpegDecColorItems);
    planar = ComboIndex(params.planar, kJpegPlanarItems);
}

bool CheckJpegCodecForm(const JpegCodecForm& form, CheckPrompt& prompt)
{
    // An empty edit is flagged separately because it has no number to compare; the message repeats
    // the 1 and 7 of kJpegSelectionValueRange, so the two must change together.
    if (form.selectionValueEmpty || form.selectionValue < kJpegSelectionValueRange.minimum ||
        form.selectionValue > kJpegSelectionValueRange.maximum) {
        prompt.Error("Please, enter a value into the 'Selection Value' field between 1 and 7.");
        return false;
    }
    return true;
}

bool JpegCodecForm::Store(Dicom::DcmJpegParams& params) const
{
    // Checked before any assignment, so a false result leaves params exactly as it was.
    if (uidCreation < 0 || encColorConversion < 0 || decColorConversion < 0 || planar < 0)
        return false;
    params.uidcreation = uidCreation;
    params.huffmanoptimize = huffmanOptimize;
    params.predictor6workaround = predictor6Workaround;
    params.createoffsettable = createOffsetTable;
    params.secondarycapture = secondaryCapture;
    params.acceptwrongpalettetags = acceptWrongPaletteTags;
    params.acrnemacompatibility = acrNemaCompatibility;
    params.truelossless = trueLossless;
    params.enccolorconversion = encColorConversion;
    params.compressedbits = IndexToCompressedBits(compressedBits);
    // Writes both subsampling and useybr422 from the single combo index.
    IndexToSubsampling(subsampling, params.subsampling, params.useybr422);
    params.fragmentsize = static_cast<int>(fragmentSize);
    params.sv = static_cast<int>(selectionValue);
    params.pt = static_cast<int>(pointTransform);
    params.deccolorconversion = decColorConversion;
    params.planar = planar;
    return true;
}

void Jpeg2000CodecForm::Load(const Dicom::DcmJpeg2000Params& params)
{
    uidCreation = ComboIndex(params.uidcreation, kUidCreationItems);
    createOffsetTable = params.createoffsettable;
    secondaryCapture = params.secondarycapture;
    fragmentSize = FieldValue(params.fragmentsize);
    ignoreOffsetTable = params.ignoreoffsettable;
}

bool Jpeg2000CodecForm::Store(Dicom::DcmJpeg2000Params& params) const
{
    if (uidCreation < 0)
        return false;
    params.uidcreation = uidCreation;
    params.createoffsettable = createOffsetTable;
    params.secondarycapture = secondaryCapture;
    params.fragmentsize = static_cast<int>(fragmentSize);
    params.ignoreoffsettable = ignoreOffsetTable;
    return true;
}

void JpegLsCodecForm::Load(const Dicom::DcmJpegLsParams& params)
{
    uidCreation = ComboIndex(params.uidcreation, kUidCreationItems);
    optionsEnabled = params.optionsenabled;
    // The thresholds, reset and limit are copied as they are, without FieldValue or a range
    // mapping.
    t1 = params.t1;
    t2 = params.t2;
    t3 = params.t3;
    reset = params.reset;
    limit = params.limit;
    preferCookedMode = params.prefercookedmode;
    secondaryCapture = params.secondarycapture;
    createOffsetTable = params.createoffsettable;
    fragmentSize = FieldValue(params.fragmentsize);
    interleaveMode = ComboIndex(params.interleavemode, kJpegLsInterleaveItems);
    ignoreOffsetTable = params.ignoreoffsettable;
    planar = ComboIndex(params.planar, kJpegLsPlanarItems);
}

bool JpegLsCodecForm::Store(Dicom::DcmJpegLsParams& params) const
{
    if (uidCreation < 0 || interleaveMode < 0 || planar < 0)
        return false;
    params.uidcreation = uidCreation;
    params.optionsenabled = optionsEnabled;
    // The cast to uint16_t keeps the low 16 bits of each value.
    params.t1 = static_cast<uint16_t>(t1);
    params.t2 = static_cast<uint16_t>(t2);
    params.t3 = static_cast<uint16_t>(t3);
    params.reset = static_cast<uint16_t>(reset);
    params.limit = static_cast<uint16_t>(limit);
    params.prefercookedmode = preferCookedMode;
    params.secondarycapture = secondaryCapture;
    params.createoffsettable = createOffsetTable;
    params.fragmentsize = static_cast<int>(fragmentSize);
    params.interleavemode = interleaveMode;
    params.ignoreoffsettable = ignoreOffsetTable;
    params.planar = planar;
    return true;
}

void RleCodecForm::Load(const Dicom::DcmRleParams& params)
{
    createSopInstanceUid = params.createSOPInstanceUID;
    secondaryCapture = params.convertToSC;
    createOffsetTable = params.createOffsetTable;
    fragmentSize = params.fragmentSize;
    reverseByteOrder = params.reverseDecompressionByteOrder;
}

// The RLE form has no combos, so its fields copy straight across and Store cannot fail.
bool RleCodecForm::Store(Dicom::DcmRleParams& params) const
{
    params.createSOPInstanceUID = createSopInstanceUid;
    params.convertToSC = secondaryCapture;
    params.createOffsetTable = createOffsetTable;
    params.fragmentSize = fragmentSize;
    params.reverseDecompressionByteOrder = reverseByteOrder;
    return true;
}

} // namespace Telvane
