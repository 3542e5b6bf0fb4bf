// Strings, lists, buttons, layout, timers and image lists of the class
// library.
#include "platform/testing.h"
#include "platform/windows/keys.h"
#include "vcl/vcl.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

using testing_support::Readable;

namespace {

TEST(AnsiStrings, ClassLibraryOperationsOnGbkBytes)
{
    AnsiString s = "  上海 abc  ";
    EXPECT_EQ(Readable(s.Trim()), Readable("上海 abc"));
    EXPECT_EQ(s.Trim().Length(), 8);
    EXPECT_EQ(s.Pos("abc"), 8);
    EXPECT_EQ(s.Pos("xyz"), 0);
    EXPECT_EQ(Readable(s.Trim().SubString(1, 4)), Readable("上海"));
    EXPECT_EQ(AnsiString("abc").SubString(0, 2), "a");
    EXPECT_EQ(AnsiString("abc").SubString(3, 10), "c");
    EXPECT_EQ(AnsiString("abc").SubString(4, 1), "");
    // Upper case changes ASCII letters only, never a double-byte character's
    // second byte (0x61 'a' is one here).
    EXPECT_EQ(AnsiString("\xB0\x61x").UpperCase(), "\xB0\x61X");
    EXPECT_EQ(AnsiString(" 42 ").ToInt(), 42);
    EXPECT_EQ(AnsiString("-7").ToInt(), -7);
    EXPECT_EQ(AnsiString("0x1F").ToInt(), 31);
    EXPECT_EQ(AnsiString("12a").ToIntDef(-1), -1);
    EXPECT_EQ(AnsiString("").ToIntDef(5), 5);
    EXPECT_EQ(AnsiString("99999999999").ToIntDef(0), 0);
    EXPECT_THROW(AnsiString("x").ToInt(), std::invalid_argument);
    AnsiString f;
    f.sprintf("%s%*s|", "ab", 5, "c");
    EXPECT_EQ(f, "ab    c|");
    static_assert(std::is_base_of_v<std::string, AnsiString>);
}

TEST(StringLists, SortedObjectsCommaTextAndChanges)
{
    TStringList l;
    int changes = 0;
    l.OnChange = [&](TObject*) { ++changes; };
    TObject a, b;
    l.AddObject("beta", &b);
    l.AddObject("Alpha", &a);
    l.Sorted = true;
    EXPECT_EQ(l.Strings(0), "Alpha");
    EXPECT_EQ(l.Objects(0), &a);
    EXPECT_EQ(l.Add("alpha"), 0);  // duplicates ignored by default
    EXPECT_EQ(l.GetCount(), 2);
    EXPECT_EQ(l.IndexOf("BETA"), 1);
    EXPECT_THROW(l.Insert(0, "x"), std::logic_error);
    EXPECT_THROW(l.Strings(5), std::out_of_range);

    TStringList c;
    c.CommaText = "a,\"b c\",\"d\"\"e\", f";
    ASSERT_EQ(c.GetCount(), 4);
    EXPECT_EQ(c.Strings(1), "b c");
    EXPECT_EQ(c.Strings(2), "d\"e");
    EXPECT_EQ(c.Strings(3), "f");
    EXPECT_EQ(std::string(c.CommaText), "a,\"b c\",\"d\"\"e\",f");
    c.Text = "x\r\ny\nz";
    EXPECT_EQ(c.GetCount(), 3);
    EXPECT_EQ(std::string(c.Text), "x\r\ny\r\nz\r\n");

    int before = changes;
    l.BeginUpdate();
    l.Add("gamma");
    l.Add("delta");
    EXPECT_EQ(changes, before);
    l.EndUpdate();
    EXPECT_EQ(changes, before + 1);
}

class TControlsForm : public TForm {
public:
    explicit TControlsForm(TComponent* owner) : TForm(owner)
    {
        ClientWidth = 400;
        ClientHeight = 300;
        BorderStyle = bsNone;
    }
};

class Controls : public ::testing::Test {
protected:
    void SetUp() override { form = NewForm<TControlsForm>(Application); }
    void TearDown() override { delete form; }
    template <class T>
    T* Make(const char* name, TWinControl* parent = nullptr)
    {
        T* c = new T(form);
        c->Name = name;
        c->Parent = parent ? parent : form;
        return c;
    }
    TControlsForm* form = nullptr;
};

TEST_F(Controls, ListBoxItemsObjectsSelectionAndOwnerDrawing)
{
    auto* list = new TListBox(form);
    list->Name = "List";
    list->Style = lbOwnerDrawFixed;
    list->ItemHeight = 16;
    TObject tagA;
    list->Items->AddObject("甲", &tagA);  // kept until the window exists
    list->Parent = form;
    list->SetBounds(0, 0, 150, 120);
    list->Items->Add("乙");
    list->Items->Insert(0, "丙");
    ASSERT_EQ(list->Items->GetCount(), 3);
    EXPECT_EQ(Readable(list->Items->Strings(1)), Readable("甲"));
    EXPECT_EQ(list->Items->Objects(1), &tagA);
    EXPECT_EQ(list->ItemIndex, -1);
    int clicks = 0;
    list->OnClick = [&](TObject*) { ++clicks; };
    list->ItemIndex = 2;
    EXPECT_EQ(list->ItemIndex, 2);
    EXPECT_EQ(clicks, 0);  // selection by code is not a click

    std::vector<int> drawn;
    list->OnDrawItem = [&](TWinControl*, int index, const TRect& r, TOwnerDrawState state) {
        drawn.push_back(index);
        list->Canvas->Brush->Color = state.Contains(odSelected) ? clRed : clWhite;
        list->Canvas->FillRect(r);
    };
    form->Show();
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(list->Handle, &img));
    EXPECT_FALSE(drawn.empty());
    TRect r = list->ItemRect(2);
    EXPECT_EQ(r.Height(), 16);
    // The selected item was drawn red by the handler.
    bool red = false;
    for (int y = 0; y < img.height; ++y)
        if (img.Colour(img.width / 2, y) == RGB(255, 0, 0)) red = true;
    EXPECT_TRUE(red);

    // A click of the user selects and clicks.
    TRect first = list->ItemRect(0);
    wintest::Click(list->Handle, first.left + 10, first.top + 3);
    EXPECT_EQ(list->ItemIndex, 0);
    EXPECT_EQ(clicks, 1);
    list->Items->Delete(0);
    EXPECT_EQ(list->Items->GetCount(), 2);
    list->Clear();
    EXPECT_EQ(list->Items->GetCount(), 0);
}

TEST_F(Controls, ReplacingAListBoxItemKeepsTheSelectionAndTheObject)
{
    struct Case {
        const char* name;
        bool multi;
        int selected;  // before the replacement (-1: none)
        int replaced;
    };
    const Case cases[] = {
        {"the selected item", false, 1, 1},
        {"an item above the selected one", false, 2, 0},
        {"an item below the selected one", false, 0, 2},
        {"nothing selected", false, -1, 1},
        {"a selected item of a multiple selection", true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* list = new TListBox(form);
        list->MultiSelect = c.multi;
        list->Parent = form;
        ASSERT_NE(list->GetHandle(), nullptr);  // the window's own selection is what must survive
        TObject tag;
        for (const char* s : {"甲", "乙", "丙"}) list->Items->AddObject(s, &tag);
        if (c.multi) {
            list->Selected(0, true);
            list->Selected(c.selected, true);
        } else {
            list->ItemIndex = c.selected;
        }
        int clicks = 0;
        list->OnClick = [&](TObject*) { ++clicks; };
        list->Items->Strings(c.replaced, "丁 12ms");
        EXPECT_EQ(Readable(list->Items->Strings(c.replaced)), Readable("丁 12ms"));
        EXPECT_EQ(list->Items->Objects(c.replaced), &tag);
        EXPECT_EQ(list->Items->GetCount(), 3);
        if (c.multi) {
            EXPECT_TRUE(list->Selected(0));
            EXPECT_TRUE(list->Selected(c.selected));
            EXPECT_FALSE(list->Selected(2));
        } else {
            EXPECT_EQ(list->ItemIndex, c.selected);
        }
        EXPECT_EQ(clicks, 0);
        delete list;
    }
}

TEST_F(Controls, CheckBoxesRadioButtonsAndComboBox)
{
    auto* check = Make<TCheckBox>("Check");
    check->Top = 90;  // clear of the radio button above it: a click goes to what lies under the pointer
    auto* r1 = Make<TRadioButton>("R1");
    auto* r2 = Make<TRadioButton>("R2");
    r2->Top = 20;
    auto* combo = Make<TComboBox>("Combo");
    combo->Top = 50;
    combo->Style = csDropDownList;
    form->Show();

    int checkClicks = 0;
    check->OnClick = [&](TObject*) { ++checkClicks; };
    wintest::Click(check->Handle, 5, 5);
    EXPECT_TRUE(check->Checked);
    EXPECT_EQ(checkClicks, 1);
    check->Checked = false;  // by code: OnClick too, as the class library does
    EXPECT_FALSE(check->Checked);
    EXPECT_EQ(checkClicks, 2);

    r1->Checked = true;
    EXPECT_TRUE(r1->Checked);
    r2->Checked = true;
    EXPECT_FALSE(r1->Checked);
    wintest::Click(r1->Handle, 5, 5);
    EXPECT_TRUE(r1->Checked);
    EXPECT_FALSE(r2->Checked);

    combo->Items->Add("HTTP");
    combo->Items->Add("SOCKS 5");
    EXPECT_EQ(combo->ItemIndex, -1);
    combo->ItemIndex = 1;
    EXPECT_EQ(std::string(combo->Text), "SOCKS 5");
}

TEST_F(Controls, AlignedPanelsAndSplitterDrag)
{
    auto* top = Make<TPanel>("Top");
    top->Align = alTop;
    top->Height = 30;
    auto* left = Make<TPanel>("Left");
    left->Align = alLeft;
    left->Width = 100;
    auto* split = Make<TSplitter>("Split");
    split->Left = 100;  // right of Left
    split->Align = alLeft;
    auto* client = Make<TPanel>("Client");
    client->Align = alClient;
    form->Show();
    EXPECT_EQ(top->GetBoundsRect(), TRect(0, 0, 400, 30));
    EXPECT_EQ(left->GetBoundsRect(), TRect(0, 30, 100, 300));
    EXPECT_EQ(split->GetBoundsRect(), TRect(100, 30, 103, 300));
    EXPECT_EQ(client->GetBoundsRect(), TRect(103, 30, 400, 300));

    // The splitter follows the pointer: the release comes where the pointer
    // is, in the splitter's client coordinates of that moment.
    auto drag = [&](int toX) {
        POINT to{toX, 50};
        ClientToScreen(split->Handle, &to);
        wintest::MouseDown(split->Handle, 1, 50);
        wintest::MouseMove(split->Handle, toX, 50, MK_LBUTTON);
        ScreenToClient(split->Handle, &to);
        wintest::MouseUp(split->Handle, to.x, to.y);
    };
    drag(41);
    EXPECT_EQ(left->Width, 140);
    EXPECT_EQ(client->Left, 143);
    // Never below MinSize.
    drag(-300);
    EXPECT_EQ(left->Width, split->MinSize.Get());

    form->ClientHeight = 200;
    EXPECT_EQ(client->Height, 170);
}

TEST_F(Controls, SplitterPaintHandlerDrawsOverItsColour)
{
    auto* split = Make<TSplitter>("Split");
    split->Align = alBottom;
    split->Height = 22;
    split->Color = clRed;
    int painted = 0;
    split->OnPaint = [&](TObject* sender, HDC dc) {
        EXPECT_EQ(sender, split);
        ++painted;
        RECT left{0, 0, 10, 22};
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &left, blue);
        DeleteObject(blue);
    };
    form->Show();
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(split->Handle, &img));
    EXPECT_GT(painted, 0);
    EXPECT_EQ(img.Colour(5, 11), RGB(0, 0, 255));
    EXPECT_EQ(img.Colour(50, 11), RGB(255, 0, 0));
}

TEST_F(Controls, TimerFiresWhileEnabled)
{
    TTimer timer(nullptr);
    int ticks = 0;
    timer.Interval = 10;
    timer.OnTimer = [&](TObject*) {
        if (++ticks == 3) timer.Enabled = false;
    };
    auto third = [](void* t) { return *static_cast<int*>(t) >= 3; };
    ASSERT_TRUE(wintest::RunUntil(third, &ticks, 5000));
    // Disabled on the third: the loop running on brings no fourth.
    wintest::RunFor(50);
    EXPECT_EQ(ticks, 3);
}

TEST_F(Controls, PaintCycleRunsOnceForAllRequestsSinceTheLast)
{
    TPaintCycle cycle(nullptr, 5);
    int paints = 0;
    cycle.OnPaint = [&] {
        ++paints;
        // A request while painting waits for the next cycle.
        if (paints == 1) cycle.Request();
    };
    for (int i = 0; i < 50; ++i) cycle.Request();
    EXPECT_EQ(paints, 0) << "nothing before the loop runs";
    EXPECT_TRUE(cycle.Pending());
    auto idle = [](void* c) { return !static_cast<TPaintCycle*>(c)->Pending(); };
    ASSERT_TRUE(wintest::RunUntil(idle, &cycle, 5000));
    EXPECT_EQ(paints, 2) << "one for the fifty, one for the request made while painting";
    // Flush paints a pending cycle at once and disarms its timer; with none
    // pending it does nothing.
    cycle.Request();
    cycle.Flush();
    EXPECT_EQ(paints, 3);
    cycle.Flush();
    wintest::RunFor(30);
    EXPECT_EQ(paints, 3);
    EXPECT_FALSE(cycle.Pending());
}

TEST_F(Controls, ImageListDrawsMaskedImagesAndTellsItsLinks)
{
    TImageList list(nullptr);
    list.Width = 4;
    list.Height = 4;
    TChangeLink link;
    int changes = 0;
    link.OnChange = [&](TObject*) { ++changes; };
    list.RegisterChanges(&link);
    TBitmap bmp;
    bmp.SetSize(4, 4);
    bmp.Canvas->Brush->Color = clFuchsia;
    bmp.Canvas->FillRect(TRect(0, 0, 4, 4));
    bmp.Canvas->Brush->Color = clBlue;
    bmp.Canvas->FillRect(TRect(1, 1, 3, 3));
    EXPECT_EQ(list.AddMasked(&bmp, clFuchsia), 0);
    EXPECT_EQ(changes, 1);

    auto* box = Make<TPaintBox>("Box");
    box->SetBounds(0, 0, 10, 10);
    box->Color = clWhite;
    box->OnPaint = [&](TObject*) { list.Draw(box->Canvas, 2, 2, 0); };
    form->Show();
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(box->Handle, &img));
    EXPECT_EQ(img.Colour(2, 2), RGB(255, 255, 255));  // masked corner
    EXPECT_EQ(img.Colour(3, 3), RGB(0, 0, 255));
    EXPECT_EQ(img.Colour(4, 4), RGB(0, 0, 255));

    {
        TChangeLink gone;
        list.RegisterChanges(&gone);
    }  // a link freed first unregisters itself
    list.Clear();
    EXPECT_EQ(changes, 2);
}

TEST_F(Controls, PanelAndBevelFramesAreTheClassLibrarysLines)
{
    const COLORREF hi = ColorToRGB(clBtnHighlight), sh = ColorToRGB(clBtnShadow);
    auto* panel = Make<TPanel>("Panel");
    panel->SetBounds(0, 0, 20, 10);
    panel->BevelOuter = bvRaised;
    panel->BevelInner = bvLowered;
    panel->Color = clRed;
    auto* frame = Make<TBevel>("Frame");
    frame->SetBounds(30, 0, 10, 8);
    frame->Shape = bsFrame;
    frame->Style = bsLowered;
    auto* box = Make<TBevel>("Box");
    box->SetBounds(50, 0, 10, 8);
    box->Shape = bsBox;
    box->Style = bsRaised;
    auto* line = Make<TBevel>("Line");
    line->SetBounds(70, 0, 10, 8);
    line->Shape = bsBottomLine;
    form->Show();
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWindow(form->Handle, &img));
    struct Case {
        int x, y;
        COLORREF colour;
    };
    const Case cases[] = {
        // Panel: raised outer ring, lowered inner ring, the bottom colour
        // taking the bottom-left and top-right corners.
        {0, 0, hi}, {18, 0, hi}, {19, 0, sh}, {0, 8, hi}, {0, 9, sh}, {19, 9, sh},
        {1, 1, sh}, {17, 1, sh}, {18, 1, hi}, {1, 8, hi}, {18, 8, hi}, {2, 2, RGB(255, 0, 0)},
        // Etched frame: shadow rectangle over a highlight one moved a pixel in.
        {30, 0, sh}, {38, 0, sh}, {30, 6, sh}, {38, 6, sh}, {31, 6, sh}, {38, 1, sh},
        {31, 1, hi}, {36, 1, hi}, {39, 7, hi}, {31, 7, hi}, {39, 1, hi}, {32, 3, ColorToRGB(clBtnFace)},
        // Box: first colour left, top and the bottom-left corner; second
        // colour right, bottom and the top-right corner.
        {50, 0, hi}, {50, 7, hi}, {58, 0, hi}, {59, 0, sh}, {59, 7, sh}, {51, 7, sh},
        // Bottom line (lowered by default): two rows.
        {70, 6, sh}, {79, 6, sh}, {70, 7, hi}, {79, 7, hi}, {70, 5, ColorToRGB(clBtnFace)},
    };
    for (const Case& c : cases) EXPECT_EQ(img.Colour(c.x, c.y), c.colour) << c.x << "," << c.y;
}

TEST_F(Controls, BorderStylesAreWindowFramesAndTheClientSizeIsInside)
{
    // A single-bordered panel: the sunken edge of its frame, outside its client.
    auto* panel = Make<TPanel>("Framed");
    panel->BevelOuter = bvNone;
    panel->Color = clRed;
    panel->BorderStyle = bsSingle;
    panel->SetBounds(10, 10, 100, 50);
    EXPECT_EQ(panel->ClientWidth, 96);  // before the window exists: from its styles
    form->Show();
    EXPECT_EQ(panel->ClientWidth, 96);
    EXPECT_EQ(panel->ClientHeight, 46);
    EXPECT_EQ(panel->Width, 100);
    EXPECT_EQ(panel->Left, 10);
    wintest::Image img;
    ASSERT_TRUE(wintest::GrabWholeWindow(panel->Handle, &img));
    EXPECT_EQ(img.Colour(0, 0), ColorToRGB(clBtnShadow));
    EXPECT_EQ(img.Colour(1, 1), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(img.Colour(2, 2), RGB(255, 0, 0));
    // Setting the client size sizes the panel around it; no border, no frame.
    panel->ClientWidth = 120;
    EXPECT_EQ(panel->Width, 124);
    panel->BorderStyle = bsNone;
    EXPECT_EQ(panel->ClientWidth, 124);
    ASSERT_TRUE(wintest::GrabWholeWindow(panel->Handle, &img));
    EXPECT_EQ(img.Colour(0, 0), RGB(255, 0, 0));

    // A sizeable form: the client size set, the frame around it.
    auto* sizeable = new TForm(nullptr);
    sizeable->ClientWidth = 300;
    sizeable->ClientHeight = 200;
    EXPECT_EQ(sizeable->Width, 300 + 2 * GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(sizeable->Height, 200 + 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION));
    sizeable->Show();
    RECT rc{};
    GetClientRect(sizeable->Handle, &rc);
    EXPECT_EQ(rc.right, 300);
    EXPECT_EQ(rc.bottom, 200);
    EXPECT_EQ(sizeable->ClientWidth, 300);
    delete sizeable;

    // The control's cursor over its client area.
    panel->Cursor = crHandPoint;
    wintest::MouseMove(panel->Handle, 5, 5);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_HAND));
    panel->Cursor = crDefault;
    wintest::MouseMove(panel->Handle, 6, 5);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
}

TEST_F(Controls, KeyPreviewAndLabelAutoSize)
{
    auto* edit = Make<TEdit>("Edit");
    auto* label = Make<TLabel>("Label");
    label->Top = 40;
    label->Caption = "记住登录名和密码";
    form->KeyPreview = true;
    std::string seen;
    form->OnKeyPress = [&](TObject*, char& key) {
        seen += key;
        if (key == 'x') key = 0;  // the form takes it
    };
    form->Show();
    edit->SetFocus();
    for (int vk : {int('A'), int('X'), int('B')}) wintest::PressKey(edit->Handle, vk);
    EXPECT_EQ(seen, "axb");
    EXPECT_EQ(std::string(edit->Text), "ab");

    // Key-down and key-up reach the form first too; a key the form clears
    // does not reach the control.
    std::string formDown, formUp, editDown, editUp;
    form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
        formDown += char(key);
        if (key == 'Q') key = 0;
    };
    form->OnKeyUp = [&](TObject*, WORD& key, TShiftState) {
        formUp += char(key);
        if (key == 'W') key = 0;
    };
    edit->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { editDown += char(key); };
    edit->OnKeyUp = [&](TObject*, WORD& key, TShiftState) { editUp += char(key); };
    for (int vk : {int('Q'), int('W'), int('E')}) wintest::PressKey(edit->Handle, vk);
    EXPECT_EQ(formDown, "QWE");
    EXPECT_EQ(formUp, "QWE");
    EXPECT_EQ(editDown, "WE");
    EXPECT_EQ(editUp, "QE");

    int w = label->Width;
    EXPECT_GT(w, 0);
    label->Caption = "记住";
    EXPECT_LT(label->Width.Get(), w);
    EXPECT_EQ(wintest::FindChildWindow(form->Handle, "Label"), label->Handle.Get());
}

WNDPROC g_wantAllBase = nullptr;
LRESULT WantAllKeysProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_GETDLGCODE) return DLGC_WANTALLKEYS | CallWindowProcA(g_wantAllBase, h, msg, wParam, lParam);
    return CallWindowProcA(g_wantAllBase, h, msg, wParam, lParam);
}

TEST_F(Controls, AStandardControlsFontColoursAndDialogKeysGoThroughItsWindow)
{
    auto* edit = Make<TEdit>("Edit");
    auto* ok = Make<TButton>("Ok");
    ok->Top = 40;
    ok->Default = true;
    int clicks = 0;
    ok->OnClick = [&](TObject*) { ++clicks; };
    form->Show();
    // The window's font is the control's Font.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(edit->Handle, WM_GETFONT, 0, 0)), edit->Font->GetHandle());
    edit->Font->Height = -20;
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(edit->Handle, WM_GETFONT, 0, 0)), edit->Font->GetHandle());

    // Colours asked of the parent come back from the control: its Color and
    // its font's colour.
    edit->Color = clYellow;
    edit->Font->Color = clRed;
    HDC dc = GetDC(edit->Handle);
    auto brush = reinterpret_cast<HBRUSH>(SendMessageA(form->Handle, WM_CTLCOLOREDIT, WPARAM(dc), LPARAM(edit->Handle.Get())));
    LOGBRUSH lb{};
    ASSERT_TRUE(GetObjectA(brush, sizeof lb, &lb));
    EXPECT_EQ(lb.lbColor, RGB(255, 255, 0));
    EXPECT_EQ(GetTextColor(dc), RGB(255, 0, 0));
    ReleaseDC(edit->Handle, dc);

    // Return in the edit is the default button's, unless the window wants
    // every key (WM_GETDLGCODE).
    edit->SetFocus();
    wintest::PressKey(edit->Handle, VK_RETURN);
    EXPECT_EQ(clicks, 1);
    g_wantAllBase = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit->Handle, GWL_WNDPROC, LONG_PTR(WantAllKeysProc)));
    wintest::PressKey(edit->Handle, VK_RETURN);
    EXPECT_EQ(clicks, 1);
    SetWindowLongPtrA(edit->Handle, GWL_WNDPROC, LONG_PTR(g_wantAllBase));

    // A drop-down combo box of the class library has its edit as its first child window.
    auto* combo = Make<TComboBox>("Combo");
    combo->Top = 80;
    combo->Style = csDropDown;
    HWND inner = GetWindow(combo->Handle, GW_CHILD);
    ASSERT_TRUE(inner);
    char cls[16] = {};
    GetClassNameA(inner, cls, sizeof cls);
    EXPECT_STREQ(cls, "Edit");
    SetWindowTextA(inner, "IF2401");
    EXPECT_EQ(std::string(combo->Text), "IF2401");
}

}  // namespace

// Asking a child for its window before its form has one creates the form's
// window, which creates the child's: the child must end with exactly that one.
TEST_F(Controls, ChildAskedFirstGetsOneWindow)
{
    ASSERT_FALSE(form->HandleAllocated());
    auto* panel = Make<TPanel>("Lone");
    HWND h = panel->GetHandle();
    ASSERT_NE(h, nullptr);
    int windows = 0;
    for (HWND c = GetWindow(form->GetHandle(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++windows;
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(GetWindow(form->GetHandle(), GW_CHILD), h);
    delete panel;
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(GetWindow(form->GetHandle(), GW_CHILD), nullptr);
}

// A hidden child gets its window when first shown (or asked for), not with
// its form's; made late, it still stacks beneath the siblings after it.
TEST_F(Controls, HiddenChildGetsItsWindowWhenShownAndStacksInOrder)
{
    auto* under = Make<TPanel>("Under");
    under->SetBounds(0, 0, 100, 100);
    under->Color = clRed;
    auto* inner = Make<TPanel>("Inner", under);  // a hidden parent's child waits with it
    inner->SetBounds(10, 10, 20, 20);
    under->Visible = false;
    auto* over = Make<TPanel>("Over");
    over->SetBounds(50, 50, 100, 100);
    over->Color = clBlue;
    auto* asked = Make<TPanel>("Asked");
    asked->Visible = false;
    form->Show();
    ASSERT_TRUE(form->HandleAllocated());
    EXPECT_TRUE(over->HandleAllocated());
    EXPECT_FALSE(under->HandleAllocated());
    EXPECT_FALSE(inner->HandleAllocated());
    EXPECT_FALSE(asked->HandleAllocated());

    // Asked for: made, still hidden.
    HWND h = asked->GetHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(IsWindowVisible(h));

    under->Visible = true;
    ASSERT_TRUE(under->HandleAllocated());
    EXPECT_TRUE(inner->HandleAllocated());
    EXPECT_TRUE(IsWindowVisible(under->Handle));
    wintest::Image shot;
    ASSERT_TRUE(wintest::GrabWindow(form->Handle, &shot));
    EXPECT_EQ(shot.Colour(40, 40), COLORREF(clRed));
    EXPECT_EQ(shot.Colour(75, 75), COLORREF(clBlue)) << "the later sibling stays above";

    // Hidden again and shown: the same window.
    HWND first = under->Handle;
    under->Visible = false;
    under->Visible = true;
    EXPECT_EQ(under->Handle, first);
}

// What lives only in a window (a selection, text put at it) reaches a hidden
// control too: its window is made for it, as before it was shown.
TEST_F(Controls, ChangesThatLiveInTheWindowReachAHiddenControl)
{
    auto* memo = Make<TMemo>("HiddenMemo");
    memo->Visible = false;
    auto* list = Make<TListBox>("HiddenList");
    list->MultiSelect = true;
    list->Items->Add("a");
    list->Items->Add("b");
    list->Visible = false;
    memo->Text = "";
    form->Show();
    ASSERT_FALSE(memo->HandleAllocated());
    memo->SelText = "kept";
    EXPECT_TRUE(memo->HandleAllocated());
    list->Selected(1, true);
    memo->Visible = true;
    list->Visible = true;
    EXPECT_EQ(memo->Text, "kept");
    EXPECT_FALSE(list->Selected(0));
    EXPECT_TRUE(list->Selected(1));
}

TEST_F(Controls, ProgressBarFillsItsShareOfTheRangeAtOnce)
{
    auto* bar = Make<TProgressBar>("Bar");
    bar->SetBounds(0, 0, 102, 10);  // 100 pixels inside the sunken frame
    bar->Max = 1000;
    form->Show();
    const COLORREF fill = ColorToRGB(clHighlight), face = ColorToRGB(clBtnFace);
    struct Case {
        int set, position, filledTo;  // last filled column; 0 none (column 0 is the frame)
    } cases[] = {{0, 0, 0}, {250, 250, 25}, {999, 999, 99}, {1000, 1000, 100}, {1200, 1000, 100}, {-5, 0, 0}};
    for (const Case& c : cases) {
        bar->Position = c.set;
        EXPECT_EQ(int(bar->Position), c.position) << c.set;
        wintest::Image img;
        ASSERT_TRUE(wintest::GrabWindow(bar->Handle, &img));
        EXPECT_EQ(img.Colour(0, 0), ColorToRGB(clBtnShadow));
        if (c.filledTo >= 1) {
            EXPECT_EQ(img.Colour(c.filledTo, 5), fill) << c.set;
        }
        if (c.filledTo < 100) {
            EXPECT_EQ(img.Colour(c.filledTo + 1, 5), face) << c.set;
        }
    }
    // A narrower range keeps the position inside it.
    bar->Position = 800;
    bar->Max = 500;
    EXPECT_EQ(int(bar->Position), 500);
    bar->Min = 200;
    bar->Position = 100;
    EXPECT_EQ(int(bar->Position), 200);
}
