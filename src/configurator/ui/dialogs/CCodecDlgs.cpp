/*
 * Builds the four codec settings dialogs on one base class. The base constructor makes a vertical
 * layout with an ungrouped form at the top. Each derived constructor fills it through AddCombo,
 * AddCheck, AddEdit and AddGroup, then calls AddButtons, so the button row lands below every
 * group. DoModal runs OnInitDialog before Prompter::Exec, which loads the controls from a form
 * object's Load of the configuration's codec record. OnOK copies every control into a fresh form
 * object and writes the record through its Store; the dialog accepts only when Store returns true
 * and otherwise stays open. Only the JPEG dialog runs an extra CheckJpegCodecForm step before
 * storing.
 */
#include "configurator/ui/dialogs/CCodecDlgs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/ui/controls/CEditEx.h"
#include "configurator/ui/controls/CheckPrompter.h"
#include "gui/Prompter.h"
#include "gui/SlotGuard.h"
#include "Dicom/config/DcmConfiguration.h"
#include "configurator/ui/controls/ControlNames.h"
#include "configurator/ui/controls/DialogParts.h"

using namespace Telvane;

// layout_ and form_ are created here, before the derived constructor body runs, so that body can
// add rows to form_ at once. configuration_ and prompter_ are references held for the dialog's
// whole life.
CCodecDlg::CCodecDlg(Prompter& prompter, DcmConfiguration& configuration, const QString& title, QWidget* parent)
    : QDialog(parent), configuration_(configuration), prompter_(prompter)
{
    setWindowTitle(title);
    layout_ = new QVBoxLayout(this);
    form_ = new QFormLayout;
    layout_->addLayout(form_);
}

// OnInitDialog runs before Exec on every call, so showing the same dialog object again reloads the
// controls from the configuration and drops whatever a cancelled earlier run left in them.
int CCodecDlg::DoModal()
{
    OnInitDialog();
    return prompter_.Exec(*this);
}

// layout_ only grows at its end. The stretch and then the OK/CANCEL row go below whatever was
// added before, so calling this before AddGroup would put a group under the buttons.
void CCodecDlg::AddButtons()
{
    layout_->addStretch(1);
    const auto [ok, cancel] = AddOkCancelRow(*layout_, *this, QStringLiteral("OK"), QStringLiteral("CANCEL"));
    // With autoDefault off, giving CANCEL the focus does not make it the button that Enter
    // presses.
    cancel->setAutoDefault(false);
    // OK only calls OnOK, which decides itself whether to accept. CANCEL goes straight to reject,
    // so nothing is stored on that path.
    connect(ok, &QPushButton::clicked, this, GuardedSlot("CCodecDlg::OnOK", [this] { OnOK(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The combo is not editable, so currentIndex is always a filled item or -1. That index is what
// OnOK stores.
QComboBox* CCodecDlg::AddCombo(QFormLayout& form, const QString& label, ControlName id)
{
    auto* combo = Named<QComboBox>(id, this);
    combo->setEditable(false);
    form.addRow(label, combo);
    return combo;
}

QCheckBox* CCodecDlg::AddCheck(QFormLayout& form, const QString& label, ControlName id)
{
    auto* check = Named<QCheckBox>(id, this);
    form.addRow(label, check);
    return check;
}

// The edit takes its limits from the range and is capped at the width of thirteen zeros in its own
// font, so every numeric field has the same width.
CEditEx* CCodecDlg::AddEdit(QFormLayout& form, const QString& label, ControlName id, const CodecFieldRange& range)
{
    auto* edit = NumberEdit(id, range.minimum, range.maximum, this);
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000000000")));
    form.addRow(label, edit);
    return edit;
}

// The group box owns the new form, so the returned reference stays valid as long as the dialog
// exists.
QFormLayout& CCodecDlg::AddGroup(const QString& title)
{
    auto* group = new QGroupBox(title, this);
    auto* form = new QFormLayout(group);
    layout_->addWidget(group);
    return *form;
}

// Clearing first keeps repeated OnInitDialog calls from duplicating items. An index outside the
// items leaves the combo with no selection (-1), and OnOK passes that on as it is.
void CCodecDlg::Fill(QComboBox& combo, const ComboItems& items, int index)
{
    combo.clear();
    for (const char* item : items)
        combo.addItem(QString::fromUtf8(item));
    combo.setCurrentIndex(index);
}

// The text is emptied before SetValue, so nothing typed in an earlier showing stays in the edit
// alongside the new number.
void CCodecDlg::SetValue(CEditEx& edit, std::uint32_t value)
{
    edit.setText(QString());
    edit.SetValue(value);
}

// ---- JPEG ------------------------------------------------------------------------------------

CCodecJPEGDlg::CCodecJPEGDlg(Prompter& prompter, DcmConfiguration& configuration, QWidget* parent)
    : CCodecDlg(prompter, configuration, QStringLiteral("Advanced JPEG Settings"), parent)
{
    // The call order is the on-screen order: these rows go into the ungrouped top form, then the
    // Encoding group and the Decoding group are appended below it.
    uidCreation_ = AddCombo(*form_, QStringLiteral("UID Instance Creation:"), ControlNames::Codec::kUidCreation);
    huffmanOptimize_ =
        AddCheck(*form_, QStringLiteral("JPEG Huffman optimization:"), ControlNames::Codec::kHuffmanOptimize);
    predictor6_ = AddCheck(*form_, QStringLiteral("Predictor-6 Workaround:"), ControlNames::Codec::kPredictor6);
    createOffsetTable_ =
        AddCheck(*form_, QStringLiteral("Create Offset Table:"), ControlNames::Codec::kCreateOffsetTable);
    secondaryCapture_ = AddCheck(*form_, QStringLiteral("Secondary Capture:"), ControlNames::Codec::kSecondaryCapture);
    acceptWrongPalette_ =
        AddCheck(*form_, QStringLiteral("Accept Wrong Palette Tags:"), ControlNames::Codec::kAcceptWrongPalette);
    acrNema_ = AddCheck(*form_, QStringLiteral("ACR-NEMA Compatibility:"), ControlNames::Codec::kAcrNema);
    trueLossless_ =
        AddCheck(*form_, QStringLiteral("True Lossless Encoder (lossless only):"), ControlNames::Codec::kTrueLossless);

    // Each AddGroup adds a new titled box under the previous one; its rows are added through the
    // returned form.
    QFormLayout& encoding = AddGroup(QStringLiteral("Encoding"));
    encColorConversion_ = AddCombo(encoding, QStringLiteral("Color conversion:"), ControlNames::Codec::kEncodeColor);
    compressedBits_ = AddCombo(encoding, QStringLiteral("Compressed Bits:"), ControlNames::Codec::kCompressedBits);
    subsampling_ = AddCombo(encoding, QStringLiteral("Subsampling:"), ControlNames::Codec::kSubsampling);
    fragmentSize_ =
        AddEdit(encoding, QStringLiteral("Fragment Size:"), ControlNames::Codec::kFragmentSize, kFragmentSizeRange);
    selectionValue_ = AddEdit(encoding, QStringLiteral("Selection Value (lossless only):"),
                              ControlNames::Codec::kSelectionValue, kJpegSelectionValueRange);
    pointTransform_ = AddEdit(encoding, QStringLiteral("Point-Transform"), ControlNames::Codec::kPointTransform,
                              kJpegPointTransformRange);

    QFormLayout& decoding = AddGroup(QStringLiteral("Decoding"));
    decColorConversion_ = AddCombo(decoding, QStringLiteral("Color conversion:"), ControlNames::Codec::kDecodeColor);
    planar_ = AddCombo(decoding, QStringLiteral("Planar configuration:"), ControlNames::Codec::kPlanar);
    AddButtons();
}

// Every combo is refilled from its item list with the loaded index, and every check box and edit
// is set from the loaded form. A field missed here would keep its value from the last showing.
void CCodecJPEGDlg::OnInitDialog()
{
    JpegCodecForm form;
    form.Load(configuration_.codecparams.jpeg);
    Fill(*uidCreation_, kUidCreationItems, form.uidCreation);
    Fill(*encColorConversion_, kJpegEncColorItems, form.encColorConversion);
    Fill(*compressedBits_, kJpegCompressedBitsItems, form.compressedBits);
    Fill(*subsampling_, kJpegSubsamplingItems, form.subsampling);
    Fill(*decColorConversion_, kJpegDecColorItems, form.decColorConversion);
    Fill(*planar_, kJpegPlanarItems, form.planar);
    huffmanOptimize_->setChecked(form.huffmanOptimize);
    predictor6_->setChecked(form.predictor6Workaround);
    createOffsetTable_->setChecked(form.createOffsetTable);
    secondaryCapture_->setChecked(form.secondaryCapture);
    acceptWrongPalette_->setChecked(form.acceptWrongPaletteTags);
    acrNema_->setChecked(form.acrNemaCompatibility);
    trueLossless_->setChecked(form.trueLossless);
    SetValue(*fragmentSize_, form.fragmentSize);
    SetValue(*selectionValue_, form.selectionValue);
    SetValue(*pointTransform_, form.pointTransform);
}

// A fresh form is built from the controls alone, so nothing from the loaded form reaches Store
// unless a control holds it.
void CCodecJPEGDlg::OnOK()
{
    JpegCodecForm form;
    form.uidCreation = uidCreation_->currentIndex();
    form.huffmanOptimize = huffmanOptimize_->isChecked();
    form.predictor6Workaround = predictor6_->isChecked();
    form.createOffsetTable = createOffsetTable_->isChecked();
    form.secondaryCapture = secondaryCapture_->isChecked();
    form.acceptWrongPaletteTags = acceptWrongPalette_->isChecked();
    form.acrNemaCompatibility = acrNema_->isChecked();
    form.trueLossless = trueLossless_->isChecked();
    form.encColorConversion = encColorConversion_->currentIndex();
    form.compressedBits = compressedBits_->currentIndex();
    form.subsampling = subsampling_->currentIndex();
    form.fragmentSize = fragmentSize_->GetValue();
    form.selectionValue = selectionValue_->GetValue();
    // Whether the field's text is empty is recorded apart from GetValue, so the check can tell an
    // empty field from one holding a number.
    form.selectionValueEmpty = selectionValue_->text().isEmpty();
    form.pointTransform = pointTransform_->GetValue();
    form.decColorConversion = decColorConversion_->currentIndex();
    form.planar = planar_->currentIndex();
    // The CheckPrompter lets the check show its message over this dialog. A failed check returns
    // without storing, and the dialog stays open with the user's entries.
    CheckPrompter prompt(prompter(), this);
    if (!CheckJpegCodecForm(form, prompt))
        return;
    // A false Store also keeps the dialog open, so the record is either fully written with accept
    // or left untouched.
    if (form.Store(configuration_.codecparams.jpeg))
        accept();
}

// ---- JPEG 2000 -------------------------------------------------------------------------------

CCodecJ2KDlg::CCodecJ2KDlg(Prompter& prompter, DcmConfiguration& configuration, QWidget* parent)
    : CCodecDlg(prompter, configuration, QStringLiteral("Advanced JPEG 2000 Settings"), parent)
{
    // The fragment size sits in the ungrouped form here, and the only group is Decoding with a
    // single check box.
    uidCreation_ = AddCombo(*form_, QStringLiteral("UID Instance Creation:"), ControlNames::Codec::kUidCreation);
    createOffsetTable_ =
        AddCheck(*form_, QStringLiteral("Create Offset Table:"), ControlNames::Codec::kCreateOffsetTable);
    secondaryCapture_ = AddCheck(*form_, QStringLiteral("Secondary Capture:"), ControlNames::Codec::kSecondaryCapture);
    fragmentSize_ =
        AddEdit(*form_, QStringLiteral("Fragment Size:"), ControlNames::Codec::kFragmentSize, kFragmentSizeRange);
    QFormLayout& decoding = AddGroup(QStringLiteral("Decoding"));
    ignoreOffsetTable_ =
        AddCheck(decoding, QStringLiteral("Ignore Offset Table:"), ControlNames::Codec::kIgnoreOffsetTable);
    AddButtons();
}

void CCodecJ2KDlg::OnInitDialog()
{
    Jpeg2000CodecForm form;
    form.Load(configuration_.codecparams.jpeg2000);
    Fill(*uidCreation_, kUidCreationItems, form.uidCreation);
    createOffsetTable_->setChecked(form.createOffsetTable);
    secondaryCapture_->setChecked(form.secondaryCapture);
    SetValue(*fragmentSize_, form.fragmentSize);
    ignoreOffsetTable_->setChecked(form.ignoreOffsetTable);
}

// No separate check runs for JPEG 2000; Store alone decides whether the dialog closes.
void CCodecJ2KDlg::OnOK()
{
    Jpeg2000CodecForm form;
    form.uidCreation = uidCreation_->currentIndex();
    form.createOffsetTable = createOffsetTable_->isChecked();
    form.secondaryCapture = secondaryCapture_->isChecked();
    form.fragmentSize = fragmentSize_->GetValue();
    form.ignoreOffsetTable = ignoreOffsetTable_->isChecked();
    if (form.Store(configuration_.codecparams.jpeg2000))
        accept();
}

// ---- JPEG-LS ---------------------------------------------------------------------------------

CCodecJPEGLSDlg::CCodecJPEGLSDlg(Prompter& prompter, DcmConfiguration& configuration, QWidget* parent)
    : CCodecDlg(prompter, configuration, QStringLiteral("Advanced JPEG-LS Settings"), parent)
{
    // T1, T2, T3 and LIMIT share kJpegLsThresholdRange and RESET has its own range. The fragment
    // size below uses kJpegLsFragmentSizeRange instead of the range the other codecs use.
    uidCreation_ = AddCombo(*form_, QStringLiteral("UID Instance Creation:"), ControlNames::Codec::kUidCreation);
    optionsEnabled_ = AddCheck(*form_, QStringLiteral("Options enabled:"), ControlNames::Codec::kOptionsEnabled);
    t1_ = AddEdit(*form_, QStringLiteral("Option T1:"), ControlNames::Codec::kT1, kJpegLsThresholdRange);
    t2_ = AddEdit(*form_, QStringLiteral("Option T2:"), ControlNames::Codec::kT2, kJpegLsThresholdRange);
    t3_ = AddEdit(*form_, QStringLiteral("Option T3:"), ControlNames::Codec::kT3, kJpegLsThresholdRange);
    reset_ = AddEdit(*form_, QStringLiteral("Option RESET:"), ControlNames::Codec::kReset, kJpegLsResetRange);
    limit_ = AddEdit(*form_, QStringLiteral("Option LIMIT:"), ControlNames::Codec::kLimit, kJpegLsThresholdRange);
    preferCooked_ =
        AddCheck(*form_, QStringLiteral("Prefer cooked encoding mode:"), ControlNames::Codec::kPreferCooked);
    secondaryCapture_ = AddCheck(*form_, QStringLiteral("Secondary Capture:"), ControlNames::Codec::kSecondaryCapture);
    createOffsetTable_ =
        AddCheck(*form_, QStringLiteral("Create Offset Table:"), ControlNames::Codec::kCreateOffsetTable);
    fragmentSize_ =
        AddEdit(*form_, QStringLiteral("Fragment Size:"), ControlNames::Codec::kFragmentSize, kJpegLsFragmentSizeRange);
    interleaveMode_ = AddCombo(*form_, QStringLiteral("Interleave Mode:"), ControlNames::Codec::kInterleaveMode);
    QFormLayout& decoding = AddGroup(QStringLiteral("Decoding"));
    ignoreOffsetTable_ =
        AddCheck(decoding, QStringLiteral("Ignore Offset Table:"), ControlNames::Codec::kIgnoreOffsetTable);
    planar_ = AddCombo(decoding, QStringLiteral("Planar configuration:"), ControlNames::Codec::kPlanar);
    AddButtons();
    // clicked is emitted for user clicks and not for setChecked, so OnInitDialog has to call
    // EnableOptions itself after loading.
    connect(optionsEnabled_, &QCheckBox::clicked, this,
            GuardedSlot("CCodecJPEGLSDlg::OnOptionsEnabled", [this] { EnableOptions(); }));
}

// When the box is unchecked, the five option edits are disabled but keep their text. OnOK still
// reads and stores their values either way.
void CCodecJPEGLSDlg::EnableOptions()
{
    const bool enabled = optionsEnabled_->isChecked();
    for (CEditEx* edit : {t1_, t2_, t3_, reset_, limit_})
        edit->setEnabled(enabled);
}

void CCodecJPEGLSDlg::OnInitDialog()
{
    JpegLsCodecForm form;
    form.Load(configuration_.codecparams.jpegls);
    Fill(*uidCreation_, kUidCreationItems, form.uidCreation);
    Fill(*interleaveMode_, kJpegLsInterleaveItems, form.interleaveMode);
    Fill(*planar_, kJpegLsPlanarItems, form.planar);
    optionsEnabled_->setChecked(form.optionsEnabled);
    SetValue(*t1_, form.t1);
    SetValue(*t2_, form.t2);
    SetValue(*t3_, form.t3);
    SetValue(*reset_, form.reset);
    SetValue(*limit_, form.limit);
    preferCooked_->setChecked(form.preferCookedMode);
    secondaryCapture_->setChecked(form.secondaryCapture);
    createOffsetTable_->setChecked(form.createOffsetTable);
    SetValue(*fragmentSize_, form.fragmentSize);
    ignoreOffsetTable_->setChecked(form.ignoreOffsetTable);
    // This runs after optionsEnabled_ is set, so the edits' enabled state matches the loaded
    // value. Otherwise it would match the state left from the last showing.
    EnableOptions();
}

// t1 to limit are stored from their edits whether or not the options are enabled.
void CCodecJPEGLSDlg::OnOK()
{
    JpegLsCodecForm form;
    form.uidCreation = uidCreation_->currentIndex();
    form.optionsEnabled = optionsEnabled_->isChecked();
    form.t1 = t1_->GetValue();
    form.t2 = t2_->GetValue();
    form.t3 = t3_->GetValue();
    form.reset = reset_->GetValue();
    form.limit = limit_->GetValue();
    form.preferCookedMode = preferCooked_->isChecked();
    form.secondaryCapture = secondaryCapture_->isChecked();
    form.createOffsetTable = createOffsetTable_->isChecked();
    form.fragmentSize = fragmentSize_->GetValue();
    form.interleaveMode = interleaveMode_->currentIndex();
    form.ignoreOffsetTable = ignoreOffsetTable_->isChecked();
    form.planar = planar_->currentIndex();
    if (form.Store(configuration_.codecparams.jpegls))
        accept();
}

// ---- RLE -------------------------------------------------------------------------------------

CCodecRLEDlg::CCodecRLEDlg(Prompter& prompter, DcmConfiguration& configuration, QWidget* parent)
    : CCodecDlg(prompter, configuration, QStringLiteral("Advanced RLE Settings"), parent)
{
    // RLE has no combo: UID creation is a check box here and is stored as createSopInstanceUid.
    createUid_ = AddCheck(*form_, QStringLiteral("Creation Instance UID:"), ControlNames::Codec::kCreateUid);
    secondaryCapture_ = AddCheck(*form_, QStringLiteral("Secondary Capture:"), ControlNames::Codec::kSecondaryCapture);
    createOffsetTable_ =
        AddCheck(*form_, QStringLiteral("Create Offset Table:"), ControlNames::Codec::kCreateOffsetTable);
    fragmentSize_ =
        AddEdit(*form_, QStringLiteral("Fragment Size:"), ControlNames::Codec::kFragmentSize, kFragmentSizeRange);
    QFormLayout& decoding = AddGroup(QStringLiteral("Decoding"));
    reverseByteOrder_ =
        AddCheck(decoding, QStringLiteral("Reverse Decompression Byte Order:"), ControlNames::Codec::kReverseByteOrder);
    AddButtons();
}

void CCodecRLEDlg::OnInitDialog()
{
    RleCodecForm form;
    form.Load(configuration_.codecparams.rle);
    createUid_->setChecked(form.createSopInstanceUid);
    secondaryCapture_->setChecked(form.secondaryCapture);
    createOffsetTable_->setChecked(form.createOffsetTable);
    SetValue(*fragmentSize_, form.fragmentSize);
    reverseByteOrder_->setChecked(form.reverseByteOrder);
}

// As for the other codecs, Store returning true is the only way to close with OK.
void CCodecRLEDlg::OnOK()
{
    RleCodecForm form;
    form.createSopInstanceUid = createUid_->isChecked();
    form.secondaryCapture = secondaryCapture_->isChecked();
    form.createOffsetTable = createOffsetTable_->isChecked();
    form.fragmentSize = fragmentSize_->GetValue();
    form.reverseByteOrder = reverseByteOrder_->isChecked();
    if (form.Store(configuration_.codecparams.rle))
        accept();
}
