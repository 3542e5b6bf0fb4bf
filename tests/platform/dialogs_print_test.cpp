// Common dialogs behind the test answerer, and printing to PDF files.
#include "platform/canvas/gdi.h"
#include "platform/canvas/print.h"
#include "platform/testing.h"
#include "platform/windows/dialogs.h"
#include "test_support.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

using testing_support::TempTree;

namespace {

// The answerer records the call and then returns answer. It captures this, so a test may change
// answer between two dialogs and the next one sees the new value. TearDown removes it because it
// must not outlive the fixture.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetCommonDialogAnswerer([this](const CommonDialogCall& c) {
            calls.push_back(c);
            return answer;
        });
    }
    void TearDown() override { SetCommonDialogAnswerer(nullptr); }
    std::vector<CommonDialogCall> calls;
    CommonDialogAnswer answer;
};

TEST_F(Dialogs, OpenDialogAsksWithTheCallersTextsAndFillsTheBuffer)
{
    char file[260] = "old.wav";
    OPENFILENAMEA ofn;
    // The filter is a run of label and pattern pairs, each string ended by a NUL, with an empty
    // string closing the list. The last \0 written here and the literal's own terminator make that
    // closing double NUL.
    ofn.lpstrFilter = "声音波形文件(*.wav)\0*.wav\0所有文件\0*.*\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = ".\\";
    ofn.lpstrTitle = "选择预警声音";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    answer.ok = true;
    answer.fileName = "/tmp/声音/alarm.wav";
    // Filter indexes count from 1, so 2 stands for the "*.*" pair.
    answer.filterIndex = 2;
    char cwd[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, CommonDialogKind::Open);
    EXPECT_EQ(calls[0].title, "选择预警声音");
    EXPECT_EQ(calls[0].filters, (std::vector<std::pair<std::string, std::string>>{
                                    {"声音波形文件(*.wav)", "*.wav"}, {"所有文件", "*.*"}}));
    EXPECT_EQ(calls[0].initialDir, ".\\");
    EXPECT_EQ(calls[0].fileName, "old.wav");
    EXPECT_EQ(std::string(file), "/tmp/声音/alarm.wav");
    // nFileOffset counts bytes, not characters: the two Chinese characters of the folder name move
    // it by their encoded length.
    EXPECT_EQ(std::string(file + ofn.nFileOffset), "alarm.wav");
    EXPECT_EQ(ofn.nFilterIndex, 2u);
    char after[PATH_MAX];
    ASSERT_TRUE(getcwd(after, sizeof after));
    EXPECT_STREQ(after, cwd) << "OFN_NOCHANGEDIR keeps the working folder";
}

TEST_F(Dialogs, SaveDialogAddsTheDefaultExtensionAndRefusesWhatDoesNotFit)
{
    // The buffer is small on purpose: "/tmp/a.qio" takes 11 bytes with its terminator and fits in
    // 16.
    char file[16] = "";
    OPENFILENAMEA ofn;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrDefExt = "qio";
    ofn.Flags = OFN_NOCHANGEDIR;
    answer.ok = true;
    answer.fileName = "/tmp/a";
    ASSERT_TRUE(GetSaveFileNameA(&ofn));
    EXPECT_STREQ(file, "/tmp/a.qio");
    EXPECT_EQ(calls.back().kind, CommonDialogKind::Save);

    // This name has 27 characters and needs 28 bytes with the terminator. The call must fail
    // although the answer says ok, and "keep" shows that no cut-off path was written.
    answer.fileName = "/tmp/a-much-longer-name.qio";
    std::strcpy(file, "keep");
    EXPECT_FALSE(GetSaveFileNameA(&ofn));
    EXPECT_STREQ(file, "keep");
    answer.ok = false;
    // A cancelled dialog may still carry a file name in its answer; it must not reach the caller's
    // buffer.
    answer.fileName = "/tmp/b";
    EXPECT_FALSE(GetSaveFileNameA(&ofn));
    EXPECT_STREQ(file, "keep");
}

TEST_F(Dialogs, ColourAndFontAnswersComeBackAsTheStructuresSayThem)
{
    CHOOSECOLORA cc;
    cc.rgbResult = RGB(1, 2, 3);
    // CC_RGBINIT makes rgbResult the starting colour, so the one field is the input before the
    // call and the result after it.
    cc.Flags = CC_RGBINIT;
    answer.ok = true;
    answer.colour = RGB(255, 0, 0);
    ASSERT_TRUE(ChooseColorA(&cc));
    EXPECT_EQ(calls.back().colour, RGB(1, 2, 3));
    // A COLORREF keeps red in its low byte, so RGB(255, 0, 0) is 0x000000FF and not 0xFF0000.
    EXPECT_EQ(cc.rgbResult, 0x000000FFu);

    LOGFONTA lf{};
    lf.lfHeight = -12;
    std::strcpy(lf.lfFaceName, "宋体");
    CHOOSEFONTA cf;
    cf.lpLogFont = &lf;
    cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
    // The answer starts as a copy of lf, so the face name stays the same and just the height,
    // weight and colour differ afterwards.
    answer.font = lf;
    answer.font.lfHeight = -16;
    answer.font.lfWeight = 700;
    answer.colour = RGB(0, 128, 0);
    ASSERT_TRUE(ChooseFontA(&cf));
    // lf is both input and output. The recorded call holds the font as it was offered, while the
    // checks below read the new values written back into lf.
    EXPECT_STREQ(calls.back().font.lfFaceName, "宋体");
    EXPECT_EQ(lf.lfHeight, -16);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(cf.rgbColors, RGB(0, 128, 0));

    answer.ok = false;
    // Seven is a marker: a cancelled dialog must leave the caller's colour alone, though
    // answer.colour still holds a green.
    cc.rgbResult = 7;
    EXPECT_FALSE(ChooseColorA(&cc));
    EXPECT_EQ(cc.rgbResult, 7u);
}

// ---- Printing ----

int PageCount(const std::string& pdf) { return testing_support::PdfPageCount(pdf); }

// The first page's size in points, from its MediaBox ("[0 0 w h]").
std::pair<double, double> MediaBox(const std::string& pdf)
{
    size_t at = pdf.find("/MediaBox");
    double x = -1, y = -1, w = 0, h = 0;
    // The 9 skips the characters of "/MediaBox" itself. "/MediaBox [0 0 595 842]" gives {595,
    // 842}; a missing box, fewer than four numbers or an origin other than 0 0 gives {0, 0}, which
    // fails the size checks in the tests.
    if (at == std::string::npos ||
        std::sscanf(pdf.c_str() + at + 9, " [ %lf %lf %lf %lf ]", &x, &y, &w, &h) != 4 || x != 0 || y != 0)
        return {0, 0};
    return {w, h};
}

// The printer setup outlives a single test, so it is saved on entry and put back on exit. The base
// SetUp runs first and the base TearDown last, which keeps the answerer in place for the whole
// test.
class Printing : public Dialogs {
protected:
    void SetUp() override
    {
        Dialogs::SetUp();
        saved = GetPrinterSetup();
    }
    void TearDown() override
    {
        SetPrinterSetup(saved);
        wintestfx::Reset();
        Dialogs::TearDown();
    }
    PrinterSetup saved;
};

TEST_F(Printing, APrintedFormLandsInAPdfWithItsPagesAndSize)
{
    TempTree tree;
    std::string pdf = tree.Path("data/form.pdf");
    answer.ok = true;
    answer.pdfFile = pdf;
    PrinterSetup s;
    s.dpi = 150;  // keeps the test quick; the page size is the same
    SetPrinterSetup(s);
    // The PDF path given in the answer is where the document below lands, since doc names no
    // output file of its own. The dialog therefore has to come before the printer DC is made and
    // the document started.
    ASSERT_TRUE(PrintDialog(nullptr));
    EXPECT_EQ(calls.back().kind, CommonDialogKind::Print);

    HWND form = wintestfx::MakeTopLevel(160, 100);
    ShowWindow(form, SW_SHOW);
    HDC fdc = GetDC(form);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT r{10, 10, 150, 90};
    FillRect(fdc, &r, blue);
    DeleteObject(blue);

    HDC printer = CreatePrinterDC();
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(GetDeviceCaps(printer, LOGPIXELSX), 150);
    // A4 is 210 by 297 mm. At 150 dpi that is 210 / 25.4 * 150 = 1240.2 and 297 / 25.4 * 150 =
    // 1753.9, rounded to 1240 and 1754.
    int pw = GetDeviceCaps(printer, HORZRES), ph = GetDeviceCaps(printer, VERTRES);
    EXPECT_EQ(pw, 1240);  // A4 at 150 dpi
    EXPECT_EQ(ph, 1754);
    DOCINFOA doc;
    doc.lpszDocName = "行情";
    ASSERT_GT(StartDocA(printer, &doc), 0);
    EXPECT_EQ(StartDocA(printer, &doc), SP_ERROR) << "one document at a time";
    for (int page = 0; page < 2; ++page) {
        ASSERT_GT(StartPage(printer), 0);
        // The 160 by 100 client is enlarged five times to 800 by 500, with its corner at 1240 / 20
        // = 62 and 1754 / 20 = 87.
        EXPECT_TRUE(StretchBlt(printer, pw / 20, ph / 20, 800, 500, fdc, 0, 0, 160, 100, SRCCOPY));
        ASSERT_GT(EndPage(printer), 0);
    }
    wintest::Image page;
    // The picture is taken after the last EndPage but before EndDoc, while the DC still shows the
    // second page.
    ASSERT_TRUE(wintest::GrabDC(printer, &page));
    // An offset of 250 divided by the scale of 5 is form pixel (50, 50), inside the blue
    // rectangle. An unscaled copy would end 160 pixels across and 100 down and miss this point.
    EXPECT_EQ(page.Colour(pw / 20 + 250, ph / 20 + 250), RGB(0, 0, 255)) << "the form drawn at printer resolution";
    ASSERT_GT(EndDoc(printer), 0);
    ReleaseDC(form, fdc);
    DeleteDC(printer);

    std::string bytes = testing_support::ReadBytes(pdf);
    ASSERT_EQ(bytes.rfind("%PDF", 0), 0u);
    EXPECT_EQ(PageCount(bytes), 2);
    auto [w, h] = MediaBox(bytes);
    // The page size in points does not depend on the dpi: 210 / 25.4 * 72 = 595.3 and 297 / 25.4 *
    // 72 = 841.9. One point of slack allows for rounding to whole printer pixels.
    EXPECT_NEAR(w, 595.3, 1.0);
    EXPECT_NEAR(h, 841.9, 1.0);
}

TEST_F(Printing, LandscapeSwapsThePageAndAnAbortedDocumentLeavesNoFile)
{
    TempTree tree;
    PrinterSetup s;
    s.dpi = 100;
    s.landscape = true;
    s.pdfFile = tree.Path("data/wide.pdf");
    SetPrinterSetup(s);
    HDC printer = CreatePrinterDC();
    ASSERT_NE(printer, nullptr);
    EXPECT_GT(GetDeviceCaps(printer, HORZRES), GetDeviceCaps(printer, VERTRES));
    // With no DOCINFOA the output goes to the file named in the printer setup.
    ASSERT_GT(StartDocA(printer, nullptr), 0);
    ASSERT_GT(StartPage(printer), 0);
    ASSERT_GT(EndDoc(printer), 0) << "an open page is printed at the end";
    std::string bytes = testing_support::ReadBytes(s.pdfFile);
    EXPECT_EQ(PageCount(bytes), 1);
    auto [w, h] = MediaBox(bytes);
    EXPECT_GT(w, h);

    std::string gone = tree.Path("data/gone.pdf");
    DOCINFOA doc;
    // The same DC takes a second document once the first has ended, this time with an output file
    // of its own.
    doc.lpszOutput = gone.c_str();
    ASSERT_GT(StartDocA(printer, &doc), 0);
    ASSERT_GT(StartPage(printer), 0);
    // One page is finished before the abort, so there is printed content that has to be thrown
    // away.
    ASSERT_GT(EndPage(printer), 0);
    ASSERT_GT(AbortDoc(printer), 0);
    EXPECT_FALSE(testing_support::Exists(gone));
    // AbortDoc closed the document, so there is no page left to end.
    EXPECT_EQ(EndPage(printer), SP_ERROR);
    DeleteDC(printer);

    answer.ok = false;
    EXPECT_FALSE(PrintDialog(nullptr));
    EXPECT_EQ(GetPrinterSetup().pdfFile, s.pdfFile) << "a cancelled dialog changes nothing";
}

}  // namespace
