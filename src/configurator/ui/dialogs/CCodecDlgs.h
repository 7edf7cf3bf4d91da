#pragma once
// The four "Advanced" dialogs of the "Compression settings" page: JPEG, JPEG 2000, JPEG-LS and
// RLE. Each reads the codec record of the configuration when it opens and writes it back only on
// OK (which does nothing while a required choice is empty); CANCEL leaves the record as it was.
// The values and rules are Telvane::*CodecForm; the dialogs bind them to controls.

#include <initializer_list>

#include <QDialog>

#include "configurator/core/dialogs/CodecDlgsLogic.h"
#include "gui/ControlName.h"

class CEditEx;
class DcmConfiguration;
class Prompter;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QVBoxLayout;

// What the four dialogs share: the OK and CANCEL buttons, modal showing through the prompter,
// and the helpers that make their controls.
class CCodecDlg : public QDialog {
    Q_OBJECT
public:
    // Shows the dialog modally through the prompter (OnInitDialog first); its result.
    int DoModal();
    // Fills the combos and loads the controls from the configuration.
    virtual void OnInitDialog() = 0;
    // Stores the controls and closes with OK, unless a required choice is empty (or, for JPEG,
    // the selection value: its message is shown).
    virtual void OnOK() = 0;

protected:
    // configuration: the one the sheet owns (not owned; it outlives the dialog).
    CCodecDlg(Prompter& prompter, DcmConfiguration& configuration, const QString& title, QWidget* parent);

    // Adds the OK and CANCEL buttons below everything else; call last in the constructor.
    void AddButtons();

    QComboBox* AddCombo(QFormLayout& form, const QString& label, ControlName id);
    QCheckBox* AddCheck(QFormLayout& form, const QString& label, ControlName id);
    CEditEx* AddEdit(QFormLayout& form, const QString& label, ControlName id, const Telvane::CodecFieldRange& range);
    // A titled group with a form inside, added to the dialog's layout.
    QFormLayout& AddGroup(const QString& title);

    static void Fill(QComboBox& combo, const Telvane::ComboItems& items, int index);
    static void SetValue(CEditEx& edit, std::uint32_t value);
    Prompter& prompter() const { return prompter_; }

    DcmConfiguration& configuration_;
    QVBoxLayout* layout_ = nullptr;
    QFormLayout* form_ = nullptr; // the ungrouped controls at the top

private:
    Prompter& prompter_;
};

// "Advanced JPEG Settings"
class CCodecJPEGDlg : public CCodecDlg {
    Q_OBJECT
public:
    CCodecJPEGDlg(Prompter& prompter, DcmConfiguration& configuration, QWidget* parent = nullptr);
    void OnInitDialog() override;
    void OnOK() override;

private:
    QComboBox* uidCreation_;
    QCheckBox* huffmanOptimize_;
    QCheckBox* predictor6_;
    QCheckBox* createOffsetTable_;
    QCheckBox* secondaryCapture_;
    QCheckBox* acceptWrongPalette_;
    QCheckBox* acrNema_;
    QCheckBox* trueLossless_;
    QComboBox* encColorConversion_;
    QComboBox* compressedBits_;
    QComboBox* subsampling_;
    CEditEx* fragmentSize_;
    CEditEx* selectionValue_;
    CEditEx* pointTransform_;
    QComboBox* decColorConversion_;
    QComboBox* planar_;
};

// "Advanced JPEG 2000 Settings"
class CCodecJ2KDlg : public CCodecDlg {
    Q_OBJECT
public:
    CCodecJ2KDlg(Prompter& prompter, DcmConfiguration& configuration, QWidget* parent = nullptr);
    void OnInitDialog() override;
    void OnOK() override;

private:
    QComboBox* uidCreation_;
    QCheckBox* createOffsetTable_;
    QCheckBox* secondaryCapture_;
    CEditEx* fragmentSize_;
    QCheckBox* ignoreOffsetTable_;
};

// "Advanced JPEG-LS Settings"
class CCodecJPEGLSDlg : public CCodecDlg {
    Q_OBJECT
public:
    CCodecJPEGLSDlg(Prompter& prompter, DcmConfiguration& configuration, QWidget* parent = nullptr);
    void OnInitDialog() override;
    void OnOK() override;

private:
    // The five option fields follow "Options enabled:".
    void EnableOptions();

    QComboBox* uidCreation_;
    QCheckBox* optionsEnabled_;
    CEditEx* t1_;
    CEditEx* t2_;
    CEditEx* t3_;
    CEditEx* reset_;
    CEditEx* limit_;
    QCheckBox* preferCooked_;
    QCheckBox* secondaryCapture_;
    QCheckBox* createOffsetTable_;
    CEditEx* fragmentSize_;
    QComboBox* interleaveMode_;
    QCheckBox* ignoreOffsetTable_;
    QComboBox* planar_;
};

// "Advanced RLE Settings" (values kept in memory only: router.xml has no place for them)
class CCodecRLEDlg : public CCodecDlg {
    Q_OBJECT
public:
    CCodecRLEDlg(Prompter& prompter, DcmConfiguration& configuration, QWidget* parent = nullptr);
    void OnInitDialog() override;
    void OnOK() override;

private:
    QCheckBox* createUid_;
    QCheckBox* secondaryCapture_;
    QCheckBox* createOffsetTable_;
    CEditEx* fragmentSize_;
    QCheckBox* reverseByteOrder_;
};
