// Parts of the layer built as libraries of their own and loaded the first
// time they are used: printing (Qt's print support, and through it the print
// system) and web form posts (Qt's network module with its TLS, proxy and
// Kerberos libraries). A start of the program needs neither; linked in, they
// were a good share of the libraries every start loaded and relocated.
//
// Each library (built beside the program, in its folder) answers one entry,
// cl_print_module or cl_web_module, with a table of plain functions; texts
// cross as UTF-8. The table's version must match the program's, so a library
// left over from another build is refused rather than called wrongly.
#pragma once
#include <functional>
#include <string>

class QImage;
class QWidget;
struct HttpsReply;

namespace ondemand {

constexpr int kModuleVersion = 1;

struct PrintJobSettings {
    std::string pdfFile;      // native path of a PDF to write; empty: the printer
    std::string printerName;  // empty: the default printer
    std::string docName;
    int dpi = 300;
    int copies = 1;
    double pageWidthMm = 210;
    double pageHeightMm = 297;
    bool landscape = false;
};

struct PrinterChoice {
    bool ok = false;  // false: cancelled
    int copies = 1;
    std::string pdfFile;  // set when the user chose to print to a file
    std::string printerName;
};

struct PrintModule {
    int version;
    void* (*newJob)();
    // Ends a document still open (what it printed stays unfinished) and frees the job.
    void (*deleteJob)(void* job);
    // Applies the settings and opens the document; false when it cannot be opened.
    bool (*begin)(void* job, const PrintJobSettings& settings);
    bool (*nextSheet)(void* job);
    // Draws a whole sheet's picture, made at dpi, over the sheet.
    void (*drawSheet)(void* job, const QImage& sheet, int dpi);
    bool (*end)(void* job);
    // Qt's print dialog over parent, starting at printerName.
    PrinterChoice (*askPrinter)(QWidget* parent, const std::string& printerName);
};

struct WebModule {
    int version;
    // Posts body to address (already checked as one the layer admits) and
    // calls done on the user-interface thread with the reply.
    void (*post)(const std::string& address, const std::string& body, const std::string& contentType,
                 std::function<void(const HttpsReply&)> done);
};

// The loaded table, or null when the library is missing or of another build
// (said once on standard error). Loaded once and kept for the process.
const PrintModule* Printing();
const WebModule* Web();

}  // namespace ondemand
