// Class library common dialogs: open, save, colour, font and print, over
// the system layer's dialogs (platform/windows/dialogs.h), which a test
// answers through its answerer.
#pragma once
#include "vcl/controls.h"
#include "vcl/graphics.h"

class TCommonDialog : public TComponent {
public:
    explicit TCommonDialog(TComponent* owner) : TComponent(owner) {}
    // True when the user confirmed.
    virtual bool Execute() = 0;

protected:
    HWND OwnerHandle() const;
};

enum TOpenOption {
    ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofPathMustExist, ofFileMustExist,
    ofNoReadOnlyReturn, ofEnableSizing
};
typedef Set<TOpenOption> TOpenOptions;

class TOpenDialog : public TCommonDialog {
public:
    explicit TOpenDialog(TComponent* owner) : TCommonDialog(owner) {}
    bool Execute() override;

    // "name|pattern|name|pattern" as the forms store it; GBK.
    AnsiString Filter;
    int FilterIndex = 1;
    AnsiString FileName;
    AnsiString InitialDir;
    AnsiString Title;
    AnsiString DefaultExt;
    TOpenOptions Options{ofHideReadOnly, ofEnableSizing};

protected:
    bool Run(bool save);
};

class TSaveDialog : public TOpenDialog {
public:
    explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}
    bool Execute() override { return Run(true); }
};

class TColorDialog : public TCommonDialog {
public:
    explicit TColorDialog(TComponent* owner) : TCommonDialog(owner) {}
    bool Execute() override;
    TColor Color = clBlack;
};

class TFontDialog : public TCommonDialog {
public:
    explicit TFontDialog(TComponent* owner);
    ~TFontDialog() override;
    bool Execute() override;
    TFont* const Font;
};

class TPrintDialog : public TCommonDialog {
public:
    explicit TPrintDialog(TComponent* owner) : TCommonDialog(owner) {}
    // On true, the printer (printers.h) prints where the user chose.
    bool Execute() override;
};
