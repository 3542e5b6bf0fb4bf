// The printing half of the layer that needs Qt's print support: a library of
// its own, loaded on the first print (platform/ondemand/modules.h).
#include "platform/ondemand/modules.h"

#include <QtGui/QImage>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>

#include <algorithm>

namespace {

using ondemand::PrintJobSettings;
using ondemand::PrinterChoice;

QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }
std::string U(const QString& s) { return s.toUtf8().toStdString(); }

// Members are destroyed in reverse order, so the painter goes before the printer it paints on.
struct Job {
    QPrinter printer{QPrinter::HighResolution};
    QPainter painter;
};

Job* J(void* job) { return static_cast<Job*>(job); }

void* NewJob() { return new Job; }

// Accepts null. A painter still active is ended here first, while its printer is still alive.
void DeleteJob(void* job)
{
    Job* j = J(job);
    if (!j) return;
    if (j->painter.isActive()) j->painter.end();
    delete j;
}

// Every setting is made before the painter begins, because that call opens the document and fixes
// its output, resolution and page layout. A PDF path wins over a printer name; with neither, the
// default printer stays. The first sheet is open on return, so NextSheet is needed only between
// sheets.
bool Begin(void* job, const PrintJobSettings& s)
{
    QPrinter& p = J(job)->printer;
    if (!s.pdfFile.empty()) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(Q(s.pdfFile));
    } else if (!s.printerName.empty()) {
        p.setPrinterName(Q(s.printerName));
    }
    if (!s.docName.empty()) p.setDocName(Q(s.docName));
    p.setResolution(s.dpi);
    p.setFullPage(true);
    // Zero or negative counts become one copy.
    p.setCopyCount(std::max(1, s.copies));
    p.setPageSize(QPageSize(QSizeF(s.pageWidthMm, s.pageHeightMm), QPageSize::Millimeter));
    // The page size is given upright; landscape swaps its sides, so 210 x 297 mm becomes 297 x
    // 210.
    p.setPageOrientation(s.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    p.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    return J(job)->painter.begin(&p);
}

bool NextSheet(void* job) { return J(job)->printer.newPage(); }

// The target rectangle is the full page in pixels at dpi: 210 mm at 300 dpi is about 2480 pixels
// wide. The picture is scaled to fit if its size differs.
void DrawSheet(void* job, const QImage& sheet, int dpi)
{
    Job* j = J(job);
    // The picture covers the whole sheet at the printer's resolution.
    j->painter.drawImage(QRectF(QPointF(0, 0), j->printer.pageLayout().fullRectPixels(dpi).size()), sheet);
}

// False also when no document is open, as after a failed Begin.
bool End(void* job)
{
    Job* j = J(job);
    return j->painter.isActive() && j->painter.end();
}

PrinterChoice AskPrinter(QWidget* parent, const std::string& printerName)
{
    PrinterChoice c;
    QPrinter printer;
    if (!printerName.empty()) printer.setPrinterName(Q(printerName));
    QPrintDialog d(&printer, parent);
    // Cancelling returns the defaults, with ok still false.
    if (d.exec() != QDialog::Accepted) return c;
    c.ok = true;
    c.copies = printer.copyCount();
    if (printer.outputFormat() == QPrinter::PdfFormat)
        c.pdfFile = U(printer.outputFileName());
    else
        c.printerName = U(printer.printerName());
    return c;
}

// The values are matched to PrintModule's fields by position, so their order must follow the
// struct.
const ondemand::PrintModule kTable{ondemand::kModuleVersion, NewJob, DeleteJob, Begin, NextSheet, DrawSheet, End,
                                   AskPrinter};

}  // namespace

// C linkage keeps the name unmangled, so dlsym can find it.
extern "C" __attribute__((visibility("default"))) const ondemand::PrintModule* cl_print_module() { return &kTable; }
