/*
 * Runs the option filter as a state machine driven by window messages. XPButton1Click checks the
 * input, posts a start message and blocks in the progress form; WndProc passes that message and
 * each later reply to RunStep, which requests the next batch or moves to the next phase. Replies
 * travel as files whose values go into the shared quote records, which is where the fetched prices
 * end up before the screening. requestSeq ties a reply to the latest request, and the timer's Tag
 * carries the outcome back to XPButton1Click once the progress form has closed.
 */
#include "option_filter_form.h"

#include "foundation/file_helpers.h"
#include "foundation/mem_heap.h"
#include "foundation/modal_flags.h"
#include "marketdata/blocks.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "network/info_replies.h"
#include "network/normal_clnt.h"
#include "network/realdata_clnt.h"
#include "platform/base/gbk.h"
#include "platform/files/fileapi.h"
#include "platform/system/clock.h"
#include "platform/windows/msgbox.h"
#include "vcl/make_control.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

TOptionFilterForm* OptionFilterForm = nullptr;

namespace {

constexpr int kBatch = 500;
// With the timer's 10 ms interval this is nominally 10 seconds, counted anew for each batch.
constexpr uint32_t kTimeoutTicks = 1000;

// The number in an edit, or NaN when the text is none.
double NumberOf(const AnsiString& text)
{
    // NaN lets the callers tell a bad text from a typed 0: any comparison with it is false.
    try {
        return text.ToDouble();
    } catch (const std::invalid_argument&) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

PACKTIME PackedNow()
{
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return MakePackTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
}

// The dialog itself stays on top, so its message boxes are made topmost as well.
void Tell(HWND owner, const char* text) { MessageBoxA(owner, text, "提示", MB_OK | MB_TOPMOST); }

// Whether a block name already ends in the word "板块" (on a character
// boundary, so a trail byte that looks like its first half does not count).
bool NamesABlock(std::string_view name)
{
    constexpr std::string_view word = "板块";
    // This must come before the subtraction below, which would wrap around for a name shorter than
    // the word.
    if (name.size() < word.size()) return false;
    const size_t at = name.size() - word.size();
    return GbkCutLength(name, at) == at && name.substr(at) == word;
}

// A check box, its number box with the spin button and the unit label.
void PlaceNumberRow(TWinControl* parent, int y, TXPEdit*& edit, TXPUpDown*& spin, TLabel*& unit, const char* names[3],
                    const char* unitText, int min, int max)
{
    edit = MakeControl<TXPEdit>(parent, names[0], 190, y, 60, 20);
    spin = MakeControl<TXPUpDown>(parent, names[1], 250, y, 16, 20);
    spin->Min = min;
    spin->Max = max;
    spin->Associate = edit;
    // 0 lies inside the range of each of the four rows, including the premium row's -100 to 100.
    spin->Position = 0;
    unit = MakeControl<TLabel>(parent, names[2], 272, y + 4, 80, 14, unitText);
}

}  // namespace

TOptionFilterForm::TOptionFilterForm(TComponent* owner) : TForm(owner)
{
    Name = "OptionFilterForm";
    Caption = "期权筛选";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    FormStyle = fsStayOnTop;
    ClientWidth = 505;
    ClientHeight = 487;
    Font->Name = "宋体";
    Font->Size = 9;

    GroupBox1 = MakeControl<TGroupBox>(this, "GroupBox1", 8, 6, 489, 200, "关注的品种");
    XPCheckBox1 = MakeControl<TXPCheckBox>(GroupBox1, "XPCheckBox1", 14, 20, 60, 17, "指数");
    XPCheckBox2 = MakeControl<TXPCheckBox>(GroupBox1, "XPCheckBox2", 84, 20, 60, 17, "期货");
    XPRadioButton1 = MakeControl<TXPRadioButton>(GroupBox1, "XPRadioButton1", 160, 20, 80, 17, "所有月份");
    XPRadioButton2 = MakeControl<TXPRadioButton>(GroupBox1, "XPRadioButton2", 248, 20, 64, 17, "近一月");
    XPRadioButton3 = MakeControl<TXPRadioButton>(GroupBox1, "XPRadioButton3", 318, 20, 64, 17, "近三月");
    XPCheckBox3 = MakeControl<TXPCheckBox>(GroupBox1, "XPCheckBox3", 390, 20, 44, 17, "看涨");
    XPCheckBox4 = MakeControl<TXPCheckBox>(GroupBox1, "XPCheckBox4", 438, 20, 44, 17, "看跌");
    Label1 = MakeControl<TLabel>(GroupBox1, "Label1", 14, 46, 40, 14, "标的");
    XPCheckListBox1 = MakeControl<TXPCheckListBox>(GroupBox1, "XPCheckListBox1", 14, 64, 461, 126);
    XPCheckListBox1->Columns = 4;
    XPCheckBox1->Checked = true;
    XPCheckBox2->Checked = true;
    XPRadioButton1->Checked = true;
    XPCheckBox3->Checked = true;
    XPCheckBox4->Checked = true;

    GroupBox2 = MakeControl<TGroupBox>(this, "GroupBox2", 8, 212, 489, 106, "活跃度");
    XPCheckBox5 = MakeControl<TXPCheckBox>(GroupBox2, "XPCheckBox5", 14, 22, 170, 17, "成交量大于标的成交量的");
    const char* row1[3] = {"XPEdit1", "XPUpDown1", "Label4"};
    PlaceNumberRow(GroupBox2, 20, XPEdit1, XPUpDown1, Label4, row1, "%", 0, 30000);
    XPCheckBox6 = MakeControl<TXPCheckBox>(GroupBox2, "XPCheckBox6", 14, 50, 170, 17, "持仓量大于标的持仓量的");
    const char* row2[3] = {"XPEdit2", "XPUpDown2", "Label5"};
    PlaceNumberRow(GroupBox2, 48, XPEdit2, XPUpDown2, Label5, row2, "%", 0, 30000);
    XPCheckBox7 = MakeControl<TXPCheckBox>(GroupBox2, "XPCheckBox7", 14, 78, 170, 17, "只选择平值期权上下");
    const char* row3[3] = {"XPEdit3", "XPUpDown3", "Label6"};
    PlaceNumberRow(GroupBox2, 76, XPEdit3, XPUpDown3, Label6, row3, "档", 0, 1000);

    GroupBox3 = MakeControl<TGroupBox>(this, "GroupBox3", 8, 324, 489, 80, "价值");
    XPRadioButton4 = MakeControl<TXPRadioButton>(GroupBox3, "XPRadioButton4", 14, 20, 100, 17, "所有");
    XPRadioButton5 = MakeControl<TXPRadioButton>(GroupBox3, "XPRadioButton5", 14, 38, 140, 17, "只选择实值期权");
    XPRadioButton6 = MakeControl<TXPRadioButton>(GroupBox3, "XPRadioButton6", 14, 56, 100, 17, "溢价率小于");
    const char* row4[3] = {"XPEdit4", "XPUpDown4", "Label7"};
    PlaceNumberRow(GroupBox3, 54, XPEdit4, XPUpDown4, Label7, row4, "% 的期权", -100, 100);
    XPRadioButton4->Checked = true;

    Label2 = MakeControl<TLabel>(this, "Label2", 14, 420, 90, 14, "筛选结果存储到");
    XPComboBox1 = MakeControl<TXPComboBox>(this, "XPComboBox1", 110, 416, 160, 20);
    // This style keeps the text editable, so the user can type the name of a block that is not in
    // the list.
    XPComboBox1->Style = csDropDown;
    Label3 = MakeControl<TLabel>(this, "Label3", 276, 420, 30, 14, "板块");
    XPButton1 = MakeControl<TXPButton>(this, "XPButton1", 316, 450, 85, 25, "执行筛选");
    XPButton2 = MakeControl<TXPButton>(this, "XPButton2", 410, 450, 85, 25, "放弃");
    XPButton1->Default = true;
    XPButton2->Cancel = true;

    Timer1 = new TTimer(this);
    Timer1->Name = "Timer1";
    Timer1->Enabled = false;
    Timer1->Interval = 10;
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };

    // The number boxes start disabled, as their tests start off.
    XPCheckBox5Click(nullptr);
    XPCheckBox6Click(nullptr);
    XPCheckBox7Click(nullptr);
    XPRadioButton6Click(nullptr);

    // The handlers are attached only after the controls exist and have their starting ticks, so no
    // assignment above can run one on a half-built form. The first two boxes share a handler
    // because it reads both of them.
    XPCheckBox1->OnClick = [this](TObject* s) { XPCheckBox1Click(s); };
    XPCheckBox2->OnClick = [this](TObject* s) { XPCheckBox1Click(s); };
    XPCheckBox5->OnClick = [this](TObject* s) { XPCheckBox5Click(s); };
    XPCheckBox6->OnClick = [this](TObject* s) { XPCheckBox6Click(s); };
    XPCheckBox7->OnClick = [this](TObject* s) { XPCheckBox7Click(s); };
    // All three buttons need the handler: choosing one of the other two must disable the premium
    // box again.
    for (TXPRadioButton* r : {XPRadioButton4, XPRadioButton5, XPRadioButton6})
        r->OnClick = [this](TObject* s) { XPRadioButton6Click(s); };
    XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
    XPButton2->OnClick = [this](TObject* s) { XPButton2Click(s); };
    OnShow = [this](TObject* s) { FormShow(s); };

    FillClassList();
}

TOptionFilterForm::~TOptionFilterForm()
{
    // The global is cleared only when it names this very form, so destroying another instance
    // leaves it intact.
    if (OptionFilterForm == this) OptionFilterForm = nullptr;
}

// ---- Controls ----

void TOptionFilterForm::FillClassList()
{
    // A refill ticks every class again, so a click on either kind box discards the ticks the user
    // had removed.
    screening.FillClassList(XPCheckBox1->Checked, XPCheckBox2->Checked);
    XPCheckListBox1->Items->Clear();
    for (const std::string& name : screening.classList) {
        const int i = XPCheckListBox1->Items->Add(name.c_str());
        XPCheckListBox1->Checked(i, true);
    }
}

std::vector<std::string> TOptionFilterForm::TickedClasses() const
{
    std::vector<std::string> out;
    for (int i = 0; i < XPCheckListBox1->Items->Count; ++i)
        if (XPCheckListBox1->Checked(i)) out.emplace_back(XPCheckListBox1->Items->Strings(i).c_str());
    return out;
}

void TOptionFilterForm::XPCheckBox1Click(TObject*) { FillClassList(); }

void TOptionFilterForm::XPCheckBox5Click(TObject*)
{
    XPEdit1->Enabled = XPCheckBox5->Checked;
    XPUpDown1->Enabled = XPCheckBox5->Checked;
}

void TOptionFilterForm::XPCheckBox6Click(TObject*)
{
    XPEdit2->Enabled = XPCheckBox6->Checked;
    XPUpDown2->Enabled = XPCheckBox6->Checked;
}

void TOptionFilterForm::XPCheckBox7Click(TObject*)
{
    XPEdit3->Enabled = XPCheckBox7->Checked;
    XPUpDown3->Enabled = XPCheckBox7->Checked;
}

void TOptionFilterForm::XPRadioButton6Click(TObject*)
{
    XPEdit4->Enabled = XPRadioButton6->Checked;
    XPUpDown4->Enabled = XPRadioButton6->Checked;
}

void TOptionFilterForm::FormShow(TObject*)
{
    // The list is rebuilt at each show because the form outlives its closing and the block table
    // may have changed meanwhile.
    XPComboBox1->Items->Clear();
    for (int i = 0; i < BLOCK_ROOM; ++i) {
        const BLOCKINFO& b = BlockTable[i];
        if (b.kind != BLOCK_USER || !b.inUse) continue;
        // The object slot carries the block id as a plain number, not a pointer; StoreResultBlock
        // casts it back and nothing may dereference it. strnlen bounds a name that fills its field
        // without a terminator.
        XPComboBox1->Items->AddObject(AnsiString(b.name, strnlen(b.name, sizeof b.name)),
                                      reinterpret_cast<TObject*>(intptr_t(b.blockId)));
    }
    if (XPComboBox1->Items->Count > 0) XPComboBox1->ItemIndex = 0;
}

void TOptionFilterForm::XPButton2Click(TObject*) { Close(); }

// ---- Screening on the dialog's state ----

void TOptionFilterForm::ReadCriteria()
{
    OptionFilterCriteria& k = screening.criteria;
    // Zero is the meaning of "no restriction" for the month and value modes, so the buttons for
    // all months and all values need no branch of their own. The criteria must stay a plain struct
    // for this to be valid.
    std::memset(&k, 0, sizeof k);
    if (XPRadioButton2->Checked || XPRadioButton3->Checked) {
        k.monthMode = XPRadioButton2->Checked ? 1 : 2;
        k.expiryLimit = ExpiryLimitOf(k.monthMode, PackedNow());
    }
    const bool calls = XPCheckBox3->Checked, puts = XPCheckBox4->Checked;
    // 0 stands for both sides, 1 for calls only, 2 for puts only and 3 for neither box ticked.
    k.sideMode = calls && puts ? 0 : calls ? 1 : puts ? 2 : 3;
    // A percentage becomes a factor: 50 gives 0.5. The -2 marks the test as off, which RunStep
    // recognises by comparing with -1; 0 would not do, as it is a valid limit.
    k.volumeRatio = XPCheckBox5->Checked ? float(NumberOf(XPEdit1->Text) * 0.01) : -2.0f;
    k.openInterestRatio = XPCheckBox6->Checked ? float(NumberOf(XPEdit2->Text) * 0.01) : -2.0f;
    k.atmLevels = XPCheckBox7->Checked ? XPEdit3->Text.ToIntDef(0) : -2;
    if (XPRadioButton5->Checked) k.valueMode = 1;
    if (XPRadioButton6->Checked) {
        k.valueMode = 2;
        // Unlike the two ratios, this limit stays in percent and may be negative. A text that is
        // no number counts as 0 instead of stopping the run.
        const double limit = NumberOf(XPEdit4->Text);
        k.premiumLimit = std::isnan(limit) ? 0.0f : float(limit);
    }
}

void TOptionFilterForm::BuildCandidates() { screening.BuildCandidates(TickedClasses()); }

void TOptionFilterForm::TestAllCandidates() { screening.TestAllCandidates(); }

bool TOptionFilterForm::StoreResultBlock()
{
    const AnsiString name = XPComboBox1->Text;
    const int item = XPComboBox1->Items->IndexOf(name);
    // The match is by the text in the box, so typing a listed name picks that block just as
    // selecting it does; -1 stands for a name that is not in the list.
    const int32_t blockId = item >= 0 ? int32_t(reinterpret_cast<intptr_t>(XPComboBox1->Items->Objects(item))) : -1;
    return screening.StoreResultBlock(name.c_str(), blockId);
}

// ---- The run ----

void TOptionFilterForm::XPButton1Click(TObject*)
{
    const HWND self = GetHandle();
    // The negated comparison refuses NaN as well as negative numbers; "< 0" would let a text that
    // is no number through.
    if (XPCheckBox5->Checked && !(NumberOf(XPEdit1->Text) >= 0)) return Tell(self, "成交量比较值输入错误！");
    if (XPCheckBox6->Checked && !(NumberOf(XPEdit2->Text) >= 0)) return Tell(self, "持仓量比较值输入错误！");
    if (XPCheckBox7->Checked && XPEdit3->Text.ToIntDef(0) <= 0) return Tell(self, "平直期权上下档位数输入错误！");
    const AnsiString name = XPComboBox1->Text;
    // The length is counted in bytes: seven two-byte characters make 14 and pass, eight make 16
    // and are refused.
    if (name.empty() || name.size() > 15) return Tell(self, "板块名称过长或为空！");

    ReadCriteria();
    // RunStep reads the criteria after this call, so Clear has to leave them as ReadCriteria set
    // them.
    screening.Clear();
    phase = 0;
    batchIndex = 0;
    SetWaitState(0);
    Timer1->Enabled = true;
    // The progress form is made once, owned by this dialog and reused, hence the Reset before
    // every run.
    if (!progress) progress = new TVMProgressForm(this);
    progress->Reset();
    // The message has to be posted before ShowModal, which does not return until the run is over;
    // its modal loop then delivers it. Equal WPARAM and LPARAM mark it as the start message, which
    // names no reply file.
    startPending = true;
    PostMessageA(self, WM_RANKING_READY, WPARAM(requestSeq), LPARAM(requestSeq));
    {
        // The inner block ends the modal scope before the message boxes below are shown.
        ModalDialogScope modal;
        progress->ShowModal();
    }
    // A cancel can come before the start message was handled, so the flag may still be set here.
    startPending = false;
    Timer1->Enabled = false;
    // A reply still under way now carries an old number, and WndProc deletes its file instead of
    // feeding it to a later run.
    ++requestSeq;

    const int found = int(screening.results.size());
    // State 2 comes from Timer1Timer. After a cancel neither this branch nor the next applies and
    // the user is told nothing.
    if (WaitState() == 2) {
        Tell(self, "行情数据请求失败，筛选失败");
    } else if (progress->completed) {
        AnsiString text;
        // "我的板块" is not told as "我的板块板块".
        const char* word = NamesABlock(name.c_str()) ? "" : "板块";
        // State 3 counts only when something was found, so an empty result is told as 0 options
        // and not as a failed save. Only a successful save closes the dialog; otherwise it stays
        // open for another try.
        if (found > 0 && WaitState() == 3) {
            text.sprintf("筛选到%d个期权品种\r\n添加到%s%s失败！", found, name.c_str(), word);
            Tell(self, text.c_str());
        } else if (found > 0) {
            text.sprintf("筛选到%d个期权品种\r\n并成功存储到%s%s", found, name.c_str(), word);
            Tell(self, text.c_str());
            Close();
        } else {
            Tell(self, "筛选到的期权个数为0！");
        }
    }
    SetWaitState(0);
}

void TOptionFilterForm::WndProc(TMessage& m)
{
    if (m.Msg != WM_RANKING_READY) return TForm::WndProc(m);
    m.Result = 0;
    const int number = int(m.WParam);
    // Requests carry only the low 16 bits of requestSeq, so only those are compared: 65537 goes
    // out as 1 and comes back as 1. The check on the progress form rejects messages that arrive
    // while no run is being shown.
    if (uint16_t(m.LParam) != uint16_t(requestSeq) || !progress || !progress->Modal()) {
        // A late reply (after a cancel or a time-out): deleted unread. The
        // start message of a run carries no file.
        if (m.WParam != WPARAM(m.LParam) && number >= 0 && number <= 0x7FFF) {
            const std::string folder = RankingFolder();
            if (!folder.empty()) DeleteFileA((folder + std::to_string(number) + ".tmp").c_str());
        }
        return;
    }
    // The flag is taken and cleared before the step, so the next message with a current number
    // counts as a reply.
    const bool start = startPending;
    startPending = false;
    RunStep(!start, number);
}

// The phase says which reply is awaited: 1 underlying prices, 2 candidate prices, 3 volumes, 4
// open interest. A return means a request is out and the next message resumes here; a phase with
// nothing to fetch falls through to the next within the same call.
void TOptionFilterForm::RunStep(bool reply, int fileNumber)
{
    const OptionFilterCriteria& k = screening.criteria;
    // The added 1 keeps the divisor above zero and covers a partial last batch: 1200 items give 3,
    // while exactly 500 give 2 although one batch is sent.
    auto batches = [](int32_t n) { return n / kBatch + 1; };
    switch (phase) {
    case 0:
        progress->SetPosition(0);
        progress->Repaint();
        phase = 1;
        batchIndex = 0;
        if (k.NeedsUnderlyingPrices()) {
            // This call also builds the list, as batchIndex is 0, so the emptiness test has to
            // come after it.
            RequestUnderlyingBatch();
            // No series to price: nothing to wait for.
            if (!screening.underlyingList.empty()) return;
        }
        // Cleared at each fall-through so that the next phase does not take the file of this one
        // for its own reply.
        reply = false;
        [[fallthrough]];
    case 1: {
        const int32_t n = int32_t(screening.underlyingList.size());
        if (reply) {
            ReadSortReply(10, fileNumber);
            ++batchIndex;
            // For 1200 underlyings the bar goes to 83, 166 and 250 as the three replies come in.
            progress->SetPosition(batchIndex * 250 / batches(n));
            if (batchIndex * kBatch < n) return RequestUnderlyingBatch();
        }
        progress->SetPosition(250);
        // Candidates are built only after the last price batch is in the quote records, or
        // straight away when no prices were needed.
        BuildCandidates();
        // The phase and the batch counter must be set before the request, because its reply enters
        // the switch by them.
        phase = 2;
        batchIndex = 0;
        // The options' own prices are fetched here only for the premium limit, value mode 2.
        if (k.valueMode == 2 && screening.candidateCount > 0) return RequestCandidateBatch(10);
        reply = false;
    }
        [[fallthrough]];
    case 2:
        if (reply) {
            ReadSortReply(10, fileNumber);
            ++batchIndex;
            progress->SetPosition(batchIndex * 500 / batches(screening.candidateCount));
            if (batchIndex * kBatch < screening.candidateCount) return RequestCandidateBatch(10);
        }
        progress->SetPosition(500);
        phase = 3;
        batchIndex = 0;
        // An unticked volume test holds -2 and skips the fetch; a ticked one is 0 or more. The
        // open interest test below works alike.
        if (k.volumeRatio >= -1 && screening.candidateCount > 0) return RequestCandidateBatch(7);
        reply = false;
        [[fallthrough]];
    case 3:
        progress->SetPosition(600);
        if (reply) {
            ReadSortReply(7, fileNumber);
            ++batchIndex;
            progress->SetPosition(batchIndex * 750 / batches(screening.candidateCount));
            if (batchIndex * kBatch < screening.candidateCount) return RequestCandidateBatch(7);
        }
        progress->SetPosition(750);
        phase = 4;
        batchIndex = 0;
        if (k.openInterestRatio >= -1 && screening.candidateCount > 0) return RequestCandidateBatch(59);
        reply = false;
        [[fallthrough]];
    case 4:
        if (reply) {
            ReadSortReply(59, fileNumber);
            ++batchIndex;
            progress->SetPosition(batchIndex * 1000 / batches(screening.candidateCount));
            if (batchIndex * kBatch < screening.candidateCount) return RequestCandidateBatch(59);
        }
        // By now every requested batch has been handled, so the tests run once over the complete
        // candidate list.
        TestAllCandidates();
        // The state is set before the progress form closes, because XPButton1Click reads it as
        // soon as ShowModal returns.
        if (!StoreResultBlock()) SetWaitState(3);
        progress->SetPosition(1000);
        Timer1->Enabled = false;
        progress->Close();
        return;
    default: return;
    }
}

void TOptionFilterForm::RequestUnderlyingBatch()
{
    // Later batches reuse the list made for the first one, so the batch positions stay valid
    // throughout the phase.
    if (batchIndex == 0) screening.BuildUnderlyingList(TickedClasses());
    const std::vector<STKPTR>& list = screening.underlyingList;
    const size_t first = size_t(batchIndex) * kBatch;
    if (first >= list.size()) return;
    // With 1200 items the batches cover 0 to 499, 500 to 999 and 1000 to 1199.
    const size_t end = std::min(first + kBatch, list.size());
    SendBatch(10, std::vector<STKPTR>(list.begin() + std::ptrdiff_t(first), list.begin() + std::ptrdiff_t(end)));
}

void TOptionFilterForm::RequestCandidateBatch(int subKind)
{
    SendBatch(subKind, screening.CandidateItems(batchIndex * kBatch, kBatch));
}

void TOptionFilterForm::SendBatch(int subKind, const std::vector<STKPTR>& items)
{
    // Without an information client nothing goes out and no time-out
    // starts: the run waits for the user's "取消".
    if (!CurrentNormalClnt || items.empty()) return;
    auto* keys = static_cast<STKMS*>(MemAlloc(int32_t(items.size() * sizeof(STKMS))));
    if (!keys) return;
    for (size_t i = 0; i < items.size(); ++i) keys[i] = STKMS(items[i].market, items[i].index);
    // A new number for each request makes a reply to any earlier one stale. The item count below
    // fits 16 bits, as a batch holds at most 500.
    ++requestSeq;
    TNormalClnt::RequestSortData(2, uint32_t(subKind), uint16_t(items.size()), keys, intptr_t(GetHandle()),
                                 uint16_t(requestSeq));
    SetWaitState(1);
    // The count restarts with every batch, so a long run does not time out while replies keep
    // coming.
    waitTicks = 0;
}

void TOptionFilterForm::ReadSortReply(int subKind, int fileNumber)
{
    // Leaving state 1 stops the time-out count until the next SendBatch.
    SetWaitState(0);
    const std::string folder = RankingFolder();
    if (folder.empty()) return;
    // The result is not examined: after a missing or refused file the run goes on with the values
    // already in the quote records.
    ApplySortReplyFile(folder + std::to_string(fileNumber) + ".tmp", subKind);
}

void TOptionFilterForm::Timer1Timer(TObject*)
{
    // Ticks count only while a reply is awaited.
    if (WaitState() != 1) return;
    if (++waitTicks < kTimeoutTicks) return;
    // The bump makes a reply that still arrives stale. State 2 has to be in place before Close,
    // which lets XPButton1Click go on and report the failure.
    ++requestSeq;
    SetWaitState(2);
    Timer1->Enabled = false;
    if (progress) progress->Close();
}

// ---- Reply files ----

bool ApplySortReplyFile(const std::string& path, int subKind)
{
    // Each record starts with a 2-byte market key and a 2-byte index, and the value begins at byte
    // 4: two 4-byte prices or one double make 12 bytes, a single 4-byte value makes 8.
    int32_t size = 0;
    switch (subKind) {
    case 10: case 7: size = 12; break;
    case 59: case 6: size = 8; break;
    default: break;
    }
    const int32_t file = FileOpen(path.c_str(), "rb");
    if (file < 0) return false;
    const uint32_t length = FileSize(file);
    std::vector<uint8_t> bytes;
    // An unknown sub-kind leaves size at 0; testing that first avoids a division by zero and
    // refuses the file. An empty file passes and changes nothing.
    bool whole = size > 0 && length % uint32_t(size) == 0;
    if (whole && length > 0) {
        bytes.resize(length);
        whole = FileRead(file, bytes.data(), 1, length) == length;
    }
    // Closed before the deletion, since Windows normally refuses to delete a file that is still
    // open.
    FileClose(file);
    // A refused file is deleted as well: nothing will ever read it.
    DeleteFileA(path.c_str());
    if (!whole) return false;
    for (size_t at = 0; at + size_t(size) <= bytes.size(); at += size_t(size)) {
        const uint8_t* r = bytes.data() + at;
        uint16_t key, index;
        // Values are copied out bytewise because records packed at 12 or 8 bytes need not be
        // aligned for their types, the double least of all.
        std::memcpy(&key, r, 2);
        std::memcpy(&index, r + 2, 2);
        TMarketData* m = FindMarketByKey(int16_t(key));
        // The index comes from the file, so it is checked against the table before it selects a
        // record.
        if (!m || !m->reals || index >= m->stockCount) continue;
        STKREAL& q = m->reals[index];
        switch (subKind) {
        case 10: {
            int32_t last, settle;
            std::memcpy(&last, r + 4, 4);
            std::memcpy(&settle, r + 8, 4);
            // Each record's own values: a 0 never overwrites a live price.
            if (last != 0) q.last = last;
            if (settle != 0) q.prevSettle = settle;
            break;
        }
        case 7: {
            double volume;
            std::memcpy(&volume, r + 4, 8);
            // Here a 0 is stored, unlike the prices of sub-kind 10: no volume is a real value.
            // Open interest is treated the same way.
            q.volume = volume;
            break;
        }
        case 59: {
            uint32_t interest;
            std::memcpy(&interest, r + 4, 4);
            q.openInterest = interest;
            break;
        }
        case 6: {
            int32_t last;
            std::memcpy(&last, r + 4, 4);
            // This sub-kind also stores a 0; RunStep itself never requests it.
            q.last = last;
            break;
        }
        default: break;
        }
    }
    return true;
}
