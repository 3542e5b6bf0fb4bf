// The class library's common dialogs and printer, answered and printed to
// PDF files.
#include "platform/canvas/print.h"
#include "platform/windows/dialogs.h"
#include "test_support.h"
#include "vcl/dialogs.h"
#include "vcl/printers.h"

#include <gtest/gtest.h>


using testing_support::TempTree;

namespace {

// Runs the class library's dialogs and printer with nobody at the screen. SetUp installs an
// answerer that records each common dialog call in calls and returns the current answer, so a test
// fills answer, runs Execute, then checks both the recorded request and what the component took
// back. The answerer and the printer setup are shared outside the fixture, so TearDown puts the
// setup back as it was.
class VclDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = GetPrinterSetup();
        // The lambda reads answer when a dialog runs, not here, so a test may change it between
        // two Execute calls.
        SetCommonDialogAnswerer([this](const CommonDialogCall& c) {
            calls.push_back(c);
            return answer;
        });
    }
    void TearDown() override
    {
        // The answerer holds this fixture's pointer and must be gone before the fixture is
        // destroyed.
        SetCommonDialogAnswerer(nullptr);
        SetPrinterSetup(saved);
    }
    std::vector<CommonDialogCall> calls;
    CommonDialogAnswer answer;
    PrinterSetup saved;
};

TEST_F(VclDialogs, SaveDialogPassesItsFilterAndOptionsAndTakesTheChosenName)
{
    TSaveDialog d(nullptr);
    d.Filter = "指标导出文件(*.qio)|*.qio";
    d.Title = "指标导出";
    d.InitialDir = ".\\";
    d.Options = TOpenOptions{ofHideReadOnly, ofNoChangeDir, ofPathMustExist, ofNoReadOnlyReturn, ofEnableSizing};
    answer.ok = true;
    answer.fileName = "/tmp/公式.qio";
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(std::string(d.FileName), "/tmp/公式.qio");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, CommonDialogKind::Save);
    EXPECT_EQ(calls[0].title, "指标导出");
    ASSERT_EQ(calls[0].filters.size(), 1u);
    EXPECT_EQ(calls[0].filters[0].second, "*.qio");
    EXPECT_EQ(calls[0].flags, OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN |
                                  OFN_ENABLESIZING);
    answer.ok = false;
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(std::string(d.FileName), "/tmp/公式.qio") << "cancelling keeps the name";
}

TEST_F(VclDialogs, ColourDialogGivesTheChosenColour)
{
    TColorDialog d(nullptr);
    d.Color = TColor(RGB(0, 0, 255));
    answer.ok = true;
    answer.colour = RGB(255, 0, 0);
    ASSERT_TRUE(d.Execute());
    // The call carries the colour set before Execute, blue, while d.Color now holds the answer.
    EXPECT_EQ(calls.back().colour, RGB(0, 0, 255));
    // A COLORREF keeps red in its low byte, so RGB(255, 0, 0) is 0x0000FF.
    EXPECT_EQ(ColorToRGB(d.Color), 0x0000FFu);
}

TEST_F(VclDialogs, ThePrinterPrintsItsCanvasPagesToTheChosenPdf)
{
    TempTree tree;
    PrinterSetup s;
    s.dpi = 96;
    SetPrinterSetup(s);
    answer.ok = true;
    answer.pdfFile = tree.Path("data/view.pdf");
    TPrintDialog dialog(nullptr);
    ASSERT_TRUE(dialog.Execute());

    TPrinter* p = Printer();
    p->Title = "K线图";
    p->BeginDoc();
    EXPECT_TRUE(p->GetPrinting());
    int pw = p->GetPageWidth(), ph = p->GetPageHeight();
    // 210 mm / 25.4 * 96 = 793.7, rounded to 794; 297 mm gives 1122.5, hence 1123.
    EXPECT_EQ(pw, 794);  // A4 at 96 dpi
    EXPECT_EQ(ph, 1123);
    // In whole numbers this is x = 794 / 20 = 39 and y = 1123 / 20 - 56 = 0, the page's top edge.
    p->Canvas->TextOut(pw / 20, ph / 20 - 56, "2026年");
    p->NewPage();
    p->Canvas->Rectangle(10, 10, 100, 100);
    EXPECT_EQ(p->GetPageNumber(), 2);
    p->EndDoc();
    EXPECT_FALSE(p->GetPrinting());
    EXPECT_THROW(p->NewPage(), EPrinter);

    std::string pdf = testing_support::ReadBytes(answer.pdfFile);
    // BeginDoc opens the first page itself, so one NewPage makes two.
    EXPECT_EQ(testing_support::PdfPageCount(pdf), 2);

    // An aborted document leaves no file.
    std::string second = tree.Path("data/second.pdf");
    // Here the file comes from the setup, with no dialog run before BeginDoc.
    s.pdfFile = second;
    SetPrinterSetup(s);
    p->BeginDoc();
    p->Abort();
    EXPECT_TRUE(p->GetAborted());
    EXPECT_FALSE(testing_support::Exists(second));
}

}  // namespace
