/*
 * Runs a print job on one printer device context, held from BeginDoc until EndDoc or Abort.
 * BeginDoc opens the context with its first page and hands it to the canvas, NewPage closes one
 * page and opens the next, and EndDoc or Abort releases the context. The canvas is detached before
 * a page or document ends, and printing_ decides which calls are accepted.
 */
#include "vcl/printers.h"

#include "platform/canvas/print.h"

TPrinter::TPrinter() : canvas_(new TCanvas) {}

TPrinter::~TPrinter()
{
    if (printing_) Abort();
    delete canvas_;
}

void TPrinter::BeginDoc()
{
    if (printing_) throw EPrinter("Printing in progress");
    HDC dc = CreatePrinterDC();
    if (!dc) throw EPrinter("There is no default printer currently selected");
    DOCINFOA info;
    info.lpszDocName = Title.c_str();
    if (StartDocA(dc, &info) <= 0 || StartPage(dc) <= 0) {
        DeleteDC(dc);
        throw EPrinter("Printer is not currently printing");
    }
    // The members change only once the page is open, so a failed start leaves the object idle and
    // BeginDoc can be called again.
    dc_ = dc;
    canvas_->SetHandle(dc_);
    printing_ = true;
    aborted_ = false;
    page_ = 1;
}

void TPrinter::NewPage()
{
    if (!printing_) throw EPrinter("Printer is not currently printing");
    canvas_->SetHandle(nullptr);  // the canvas lets go of the page's objects first
    if (EndPage(dc_) <= 0 || StartPage(dc_) <= 0) {
        Abort();
        throw EPrinter("Printing failed");
    }
    canvas_->SetHandle(dc_);
    ++page_;
}

void TPrinter::EndDoc()
{
    if (!printing_) throw EPrinter("Printer is not currently printing");
    canvas_->SetHandle(nullptr);
    bool ok = ::EndDoc(dc_) > 0;
    DeleteDC(dc_);
    dc_ = nullptr;
    printing_ = false;
    if (!ok) throw EPrinter("Printing failed");
}

void TPrinter::Abort()
{
    if (!printing_) return;
    canvas_->SetHandle(nullptr);
    AbortDoc(dc_);
    DeleteDC(dc_);
    dc_ = nullptr;
    printing_ = false;
    aborted_ = true;
}

// Outside a document a temporary context is opened just for the measurement; 0 means none could be
// opened.
int TPrinter::GetPageWidth() const
{
    if (dc_) return GetDeviceCaps(dc_, HORZRES);
    HDC dc = CreatePrinterDC();
    int w = dc ? GetDeviceCaps(dc, HORZRES) : 0;
    if (dc) DeleteDC(dc);
    return w;
}

int TPrinter::GetPageHeight() const
{
    if (dc_) return GetDeviceCaps(dc_, VERTRES);
    HDC dc = CreatePrinterDC();
    int h = dc ? GetDeviceCaps(dc, VERTRES) : 0;
    if (dc) DeleteDC(dc);
    return h;
}

TPrinter* Printer()
{
    static TPrinter printer;
    return &printer;
}
