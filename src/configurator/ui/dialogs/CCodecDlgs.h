#pragma once
// The four "Advanced" dialogs of the "Compression settings" page: JPEG, JPEG 2000, JPEG-LS and
// RLE. Each reads the codec record of the configuration when it opens and writes it back only on
// OK (which does nothing while a required choice is empty); CANCEL leaves the record as it was.
// The values and rules are telvane::*CodecForm; the dialogs bind them to controls.

#include <initializer_list>

#include <QDialog>

#include "dialogs/CodecDlgsLogic.h"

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

    QComboBox* AddCombo(QFormLayout& form, const QString& label, const char* id);
    QCheckBox* AddCheck(QFormLayout& form, const QString& label, const char* id);
    CEditEx* AddEdit(QFormLayout& form, const QString& label, const char* id, const telvane::CodecFieldRange& range);
    // A titled group with a form inside, added to the dialog's layout.
    QFormLayout& AddGroup(const QString& title);

    static void Fill(QComboBox& combo, const telvane::ComboItems& items, int index);
    static void SetValue(CEditEx& edit, std::uint32_t value);
    Prompter& prompter() const { return prompter_; }

    DcmConfiguration& configuration_;
    QVBoxLayout* layout_ = nullptr;
    QFormLayout* form_ = nullptr;  // the ungrouped controls at the top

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
    QComboBox* uidCreation_;           // 1065
    QCheckBox* huffmanOptimize_;       // 1066
    QCheckBox* predictor6_;            // 1067
    QCheckBox* createOffsetTable_;     // 1068
    QCheckBox* secondaryCapture_;      // 1017
    QCheckBox* acceptWrongPalette_;    // 1018
    QCheckBox* acrNema_;               // 1019
    QCheckBox* trueLossless_;          // 1020
    QComboBox* encColorConversion_;    // 1069
    QComboBox* compressedBits_;        // 1011
    QComboBox* subsampling_;           // 1015
    CEditEx* fragmentSize_;            // 1070
    CEditEx* selectionValue_;          // 1016
    CEditEx* pointTransform_;          // 1021
    QComboBox* decColorConversion_;    // 1071
    QComboBox* planar_;                // 1072
};

// "Advanced JPEG 2000 Settings"
class CCodecJ2KDlg : public CCodecDlg {
    Q_OBJECT
public:
    CCodecJ2KDlg(Prompter& prompter, DcmConfiguration& configuration, QWidget* parent = nullptr);
    void OnInitDialog() override;
    void OnOK() override;

private:
    QComboBox* uidCreation_;        // 1065
    QCheckBox* createOffsetTable_;  // 1068
    QCheckBox* secondaryCapture_;   // 1017
    CEditEx* fragmentSize_;         // 1070
    QCheckBox* ignoreOffsetTable_;  // 1022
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

    QComboBox* uidCreation_;        // 1065
    QCheckBox* optionsEnabled_;     // 1106
    CEditEx* t1_;                   // 1107
    CEditEx* t2_;                   // 1108
    CEditEx* t3_;                   // 1018
    CEditEx* reset_;                // 1023
    CEditEx* limit_;                // 1024
    QCheckBox* preferCooked_;       // 1109
    QCheckBox* secondaryCapture_;   // 1017
    QCheckBox* createOffsetTable_;  // 1068
    CEditEx* fragmentSize_;         // 1070
    QComboBox* interleaveMode_;     // 1110
    QCheckBox* ignoreOffsetTable_;  // 1022
    QComboBox* planar_;             // 1072
};

// "Advanced RLE Settings" (values kept in memory only: router.xml has no place for them)
class CCodecRLEDlg : public CCodecDlg {
    Q_OBJECT
public:
    CCodecRLEDlg(Prompter& prompter, DcmConfiguration& configuration, QWidget* parent = nullptr);
    void OnInitDialog() override;
    void OnOK() override;

private:
    QCheckBox* createUid_;          // 1069
    QCheckBox* secondaryCapture_;   // 1017
    QCheckBox* createOffsetTable_;  // 1068
    CEditEx* fragmentSize_;         // 1070
    QCheckBox* reverseByteOrder_;   // 1018
};
