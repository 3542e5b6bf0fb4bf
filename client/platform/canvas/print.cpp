/*
 * Prints by drawing each page into an off-screen picture and passing that picture to a print
 * library loaded on demand. CreatePrinterDC copies the shared setup, guarded by a lock, into a Job
 * that hangs on the context, and the document calls find it there again through JobOf. StartDocA
 * must succeed before pages are accepted, and EndDoc or AbortDoc closes the document. The Job's
 * own flags have no lock.
 */
#include "platform/canvas/print.h"

#include "platform/base/gbk.h"
#include "platform/canvas/gdi_internal.h"
#include "platform/files/path.h"
#include "platform/windows/window_internal.h"

#include "platform/ondemand/modules.h"

#include <QtGui/QImage>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

std::mutex g_lock;
PrinterSetup g_setup;

// Qt's print support lives in a library loaded with the first print.
struct Job {
    PrinterSetup setup;
    const ondemand::PrintModule* printing = nullptr;
    void* printer = nullptr;  // the library's job
    bool running = false;
    bool pageOpen = false;
    int pagesDone = 0;
    std::string file;  // native path of a PDF being written
    // A document still running here got neither a completed EndDoc nor an AbortDoc. The library's
    // job goes first, so whatever its deletion still writes is removed with the file.
    ~Job()
    {
        if (printer) printing->deleteJob(printer);
        if (running && !file.empty()) std::remove(file.c_str());  // never finished: no half document stays
    }
};

Job* JobOf(HDC dc)
{
    // Null for a context without a print job, which callers turn into SP_ERROR. The cast is
    // unchecked, so printJob must hold a Job.
    if (!dc || !dc->printJob) return nullptr;
    return static_cast<Job*>(dc->printJob.get());
}

// Rounds to the nearest pixel: A4 at 300 dpi gives 2480 x 3508, and landscape swaps the two.
QSize PagePixels(const PrinterSetup& s)
{
    double w = s.landscape ? s.pageHeightMm : s.pageWidthMm;
    double h = s.landscape ? s.pageWidthMm : s.pageHeightMm;
    return QSize(int(w / 25.4 * s.dpi + 0.5), int(h / 25.4 * s.dpi + 0.5));
}

ondemand::PrintJobSettings SettingsOf(Job& job, const std::string& output, const char* docName)
{
    const PrinterSetup& s = job.setup;
    ondemand::PrintJobSettings out;
    if (!output.empty()) {
        job.file = NativePath(output);
        out.pdfFile = job.file;
    } else {
        out.printerName = GbkToUtf8(s.printerName);
    }
    if (docName) out.docName = GbkToUtf8(docName);
    out.dpi = s.dpi;
    out.copies = s.copies;
    // Width and height go out unswapped, since the landscape flag travels with them.
    out.pageWidthMm = s.pageWidthMm;
    out.pageHeightMm = s.pageHeightMm;
    out.landscape = s.landscape;
    return out;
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
    // One side too small resets both, so 5 x 200 becomes 210 x 297.
    if (g_setup.pageWidthMm < 10 || g_setup.pageHeightMm < 10) g_setup.pageWidthMm = 210, g_setup.pageHeightMm = 297;
}

HDC CreatePrinterDC()
{
    if (!winimpl::EnsureApp()) return nullptr;
    const ondemand::PrintModule* printing = ondemand::Printing();
    if (!printing) return nullptr;
    auto job = std::make_shared<Job>();
    job->printing = printing;
    job->printer = printing->newJob();
    // A copy: later SetPrinterSetup calls leave this context's page size and resolution alone.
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
    // An output named by the caller wins over the setup's pdfFile.
    std::string output = info && info->lpszOutput ? info->lpszOutput : job->setup.pdfFile;
    if (!job->printing->begin(job->printer, SettingsOf(*job, output, info ? info->lpszDocName : nullptr)))
        return SP_ERROR;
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
    // Only later pages ask for a new sheet, so three pages ask twice. On failure the page stays
    // open and the document running.
    if (job->pagesDone > 0 && !job->printing->nextSheet(job->printer)) return SP_ERROR;
    job->printing->drawSheet(job->printer, *winimpl::TargetOf(dc), job->setup.dpi);
    job->pageOpen = false;
    ++job->pagesDone;
    return 1;
}

int EndDoc(HDC dc)
{
    Job* job = JobOf(dc);
    if (!job || !job->running) return SP_ERROR;
    if (job->pageOpen && EndPage(dc) <= 0) return SP_ERROR;
    bool ok = job->printing->end(job->printer);
    job->running = false;
    return ok ? 1 : SP_ERROR;
}

int AbortDoc(HDC dc)
{
    Job* job = JobOf(dc);
    if (!job || !job->running) return SP_ERROR;
    // The library finishes with the file before it is removed.
    job->printing->end(job->printer);
    if (!job->file.empty()) std::remove(job->file.c_str());
    job->running = false;
    job->pageOpen = false;
    return 1;
}
