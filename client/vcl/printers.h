// The class library's printer: documents of pages drawn on a canvas at the
// printer's resolution (platform/canvas/print.h); where they go is chosen
// by the print dialog or the printer setup.
#pragma once
#include "vcl/graphics.h"

#include <stdexcept>

class EPrinter;

class TPrinter : public TObject {
public:
    TPrinter();
    ~TPrinter() override;
    // Starts a document on a fresh first page; throws EPrinter when the
    // printer or file cannot be opened or a document is running.
    void BeginDoc();
    // Prints the page and starts another.
    void NewPage();
    // Prints the last page and ends the document.
    void EndDoc();
    // Drops the document.
    void Abort();
    // The canvas of the page (null outside a document).
    TCanvas* GetCanvas() { return printing_ ? canvas_ : nullptr; }
    int GetPageWidth() const;   // pixels
    int GetPageHeight() const;
    int GetPageNumber() const { return page_; }
    bool GetPrinting() const { return printing_; }
    bool GetAborted() const { return aborted_; }
    AnsiString Title;

    TCanvas* const& Canvas = canvas_;

private:
    HDC dc_ = nullptr;
    TCanvas* canvas_;
    bool printing_ = false;
    bool aborted_ = false;
    int page_ = 0;
};

class EPrinter : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The process-wide printer.
TPrinter* Printer();
