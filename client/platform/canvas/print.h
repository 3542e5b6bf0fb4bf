// Printing: a printer context is a page-sized picture at the printer's
// resolution that our canvas draws on; each finished page is handed to the
// printer (or a PDF file) whole. Documents follow StartDoc, StartPage,
// EndPage, EndDoc.
#pragma once
#include "platform/canvas/gdi.h"

#include <string>

// Where and how the program prints. An empty pdfFile prints on the printer
// named printerName (empty: the system's default printer); otherwise pages
// go to that PDF file (a system path, GBK).
struct PrinterSetup {
    std::string printerName;  // GBK
    std::string pdfFile;      // GBK
    int dpi = 300;            // 72 .. 1200
    bool landscape = false;
    int copies = 1;
    // Page size in millimetres (A4 unless set).
    double pageWidthMm = 210;
    double pageHeightMm = 297;
};
// The setup printer contexts are made for; the print dialog changes it.
PrinterSetup GetPrinterSetup();
void SetPrinterSetup(const PrinterSetup& setup);

// A printer context for the current setup: the page size in pixels is
// HORZRES x VERTRES, LOGPIXELSX/Y the resolution. Deleted with DeleteDC,
// which abandons an unfinished document. Null when the page cannot be had.
HDC CreatePrinterDC();

struct DOCINFOA {
    int cbSize = sizeof(DOCINFOA);
    LPCSTR lpszDocName = nullptr;  // GBK
    LPCSTR lpszOutput = nullptr;   // a PDF file to print to instead (GBK)
    LPCSTR lpszDatatype = nullptr;
    DWORD fwType = 0;
};
constexpr int SP_ERROR = -1;
// Starts the document: a job number above 0, SP_ERROR when the printer or
// file cannot be opened or a document is already running.
int StartDocA(HDC dc, const DOCINFOA* info);
// Starts a page: clears the picture to white. Above 0 on success.
int StartPage(HDC dc);
// Hands the page to the printer. Above 0 on success.
int EndPage(HDC dc);
// Ends the document (a page started and not ended is printed first).
int EndDoc(HDC dc);
// Drops the document; what reached a PDF file so far is removed.
int AbortDoc(HDC dc);
