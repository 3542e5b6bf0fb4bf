#include "platform/canvas/print.h"

#include "platform/base/gbk.h"
#include "platform/canvas/gdi_internal.h"
#include "platform/files/path.h"
#include "platform/windows/window_internal.h"

#include <QtGui/QImage>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

std::mutex g_lock;
PrinterSetup g_setup;

QString Q(const std::string& gbk) { return QString::fromUtf8(GbkToUtf8(gbk).c_str()); }

struct Job {
    PrinterSetup setup;
    QPrinter printer{QPrinter::HighResolution};
    QPainter painter;
    bool running = false;
    bool pageOpen = false;
    int pagesDone = 0;
    std::string file;  // native path of a PDF being written
    ~Job()
    {
        if (painter.isActive()) painter.end();
        if (running && !file.empty()) std::remove(file.c_str());  // never finished: no half document stays
    }
};

Job* JobOf(HDC dc)
{
    if (!dc || !dc->printJob) return nullptr;
    return static_cast<Job*>(dc->printJob.get());
}

QSize PagePixels(const PrinterSetup& s)
{
    double w = s.landscape ? s.pageHeightMm : s.pageWidthMm;
    double h = s.landscape ? s.pageWidthMm : s.pageHeightMm;
    return QSize(int(w / 25.4 * s.dpi + 0.5), int(h / 25.4 * s.dpi + 0.5));
}

void ApplySetup(Job& job, const std::string& output)
{
    const PrinterSetup& s = job.setup;
    QPrinter& p = job.printer;
    if (!output.empty()) {
        job.file = NativePath(output);
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromUtf8(job.file.c_str()));
    } else if (!s.printerName.empty()) {
        p.setPrinterName(Q(s.printerName));
    }
    p.setResolution(s.dpi);
    p.setFullPage(true);
    p.setCopyCount(std::max(1, s.copies));
    p.setPageSize(QPageSize(QSizeF(s.pageWidthMm, s.pageHeightMm), QPageSize::Millimeter));
    p.setPageOrientation(s.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    p.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

}  // namespace

PrinterSetup GetPrinterSetup()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_setup;
}

void SetPrinterSetup(const PrinterSetup& setup)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_setup = setup;
    g_setup.dpi = std::clamp(g_setup.dpi, 72, 1200);
    if (g_setup.pageWidthMm < 10 || g_setup.pageHeightMm < 10) g_setup.pageWidthMm = 210, g_setup.pageHeightMm = 297;
}

HDC CreatePrinterDC()
{
    if (!winimpl::EnsureApp()) return nullptr;
    auto job = std::make_shared<Job>();
    job->setup = GetPrinterSetup();
    QSize size = PagePixels(job->setup);
    auto image = winimpl::NewFilledImage(size, Qt::white);
    if (image->isNull()) return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return nullptr;
    dc->ownImage = std::move(image);
    dc->dpi = job->setup.dpi;
    dc->printJob = job;
    return dc;
}

int StartDocA(HDC dc, const DOCINFOA* info)
{
    Job* job = JobOf(dc);
    if (!job || job->running) return SP_ERROR;
    std::string output = info && info->lpszOutput ? info->lpszOutput : job->setup.pdfFile;
    ApplySetup(*job, output);
    if (info && info->lpszDocName) job->printer.setDocName(Q(info->lpszDocName));
    if (!job->painter.begin(&job->printer)) return SP_ERROR;
    job->running = true;
    job->pagesDone = 0;
    job->pageOpen = false;
    static int serial = 0;
    return ++serial;
}

int StartPage(HDC dc)
{
    Job* job = JobOf(dc);
    if (!job || !job->running) return SP_ERROR;
    winimpl::TargetOf(dc)->fill(Qt::white);
    job->pageOpen = true;
    return 1;
}

int EndPage(HDC dc)
{
    Job* job = JobOf(dc);
    if (!job || !job->running || !job->pageOpen) return SP_ERROR;
    if (job->pagesDone > 0 && !job->printer.newPage()) return SP_ERROR;
    QImage* page = winimpl::TargetOf(dc);
    // The picture covers the whole sheet at the printer's resolution.
    job->painter.drawImage(QRectF(QPointF(0, 0), job->printer.pageLayout().fullRectPixels(job->setup.dpi).size()), *page);
    job->pageOpen = false;
    ++job->pagesDone;
    return 1;
}

int EndDoc(HDC dc)
{
    Job* job = JobOf(dc);
    if (!job || !job->running) return SP_ERROR;
    if (job->pageOpen && EndPage(dc) <= 0) return SP_ERROR;
    bool ok = job->painter.end();
    job->running = false;
    return ok ? 1 : SP_ERROR;
}

int AbortDoc(HDC dc)
{
    Job* job = JobOf(dc);
    if (!job || !job->running) return SP_ERROR;
    if (job->painter.isActive()) job->painter.end();
    if (!job->file.empty()) std::remove(job->file.c_str());
    job->running = false;
    job->pageOpen = false;
    return 1;
}
