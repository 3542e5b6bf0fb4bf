// Class library: rich edit, date and time controls, HTML viewer.
#include "vcl/comctrls_ext.h"
#include "vcl/control_lines.h"
#include "platform/base/gbk.h"
#include "platform/system/clock.h"
#include "platform/windows/datetime.h"
#include "platform/windows/htmlview.h"

#include <cmath>
#include <stdexcept>
#include <vector>

// ---- TDateTime ----

namespace {

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
long DaysFromCivil(long y, unsigned m, unsigned d)
{
    // Years are counted from March here, so January and February belong to the year before and the
    // leap day falls at the very end. For 1970-01-01 y becomes 1969.
    y -= m <= 2;
    // The calendar repeats every 400 years. The branch for negative years makes the division round
    // down instead of towards zero, which keeps yoe within 0..399.
    long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = unsigned(y - era * 400);
    // The day within the March-based year, from 0. With months counted from March as 0, (153 *
    // month + 2) / 5 is the number of days before that month: January is 10, and 1532 / 5 = 306.
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 moves day 0 to 1970-01-01. For that date era 4 and
    // doe 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + long(doe) - 719468;
}

// The inverse of DaysFromCivil, through the same March-based years. All three pointers are written
// without a check, so none may be null.
void CivilFromDays(long z, long* y, unsigned* m, unsigned* d)
{
    z += 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = unsigned(z - era * 146097);
    // The divisions take the leap days out before the division by 365. Without them the last day
    // of an era would land in year 400: 146096 - 100 + 4 - 1 = 145999, and 145999 / 365 = 399.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long yy = long(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months from March as 0, so 10 and 11 are January and February of the next civil year. Day
    // 306 gives 1532 / 153 = 10, which is January.
    unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yy + (*m <= 2);
}

// 1899-12-30, day 0 of TDateTime, counted from 1970-01-01.
const long kEpoch = DaysFromCivil(1899, 12, 30);

bool ValidDate(unsigned y, unsigned m, unsigned d)
{
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes kDays below. The years are the same 1..9999 that
    // TDateTime::DecodeDate accepts.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // 2000-02-29 passes because 2000 divides by 400; 1900-02-29 fails.
    return d <= kDays[m - 1] + (m == 2 && leap ? 1u : 0u);
}

}  // namespace

// Throws std::invalid_argument for a date that does not exist, as EncodeDate does.
TDateTime::TDateTime(unsigned short year, unsigned short month, unsigned short day)
    : value_(EncodeDate(year, month, day).Val())
{
}

TDateTime EncodeDate(unsigned short year, unsigned short month, unsigned short day)
{
    if (!ValidDate(year, month, day)) throw std::invalid_argument("Invalid argument to date encode");
    // Both counts start at 1970-01-01, so their difference is the day number from 1899-12-30:
    // 1900-01-01 gives 2.
    return TDateTime(double(DaysFromCivil(year, month, day) - kEpoch));
}

TDateTime EncodeTime(unsigned short hour, unsigned short minute, unsigned short second, unsigned short msec)
{
    // A leap second (60) is refused too, as is 24:00.
    if (hour > 23 || minute > 59 || second > 59 || msec > 999)
        throw std::invalid_argument("Invalid argument to time encode");
    // Milliseconds since midnight over the milliseconds of a day: 12:00 gives 43200000 / 86400000
    // = 0.5.
    return TDateTime((((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0);
}

bool TDateTime::DecodeDate(unsigned short* year, unsigned short* month, unsigned short* day) const
{
    // Truncation goes towards zero, so before day 0 the fraction still counts forward from
    // midnight: -1.25 is day -1, 1899-12-29, at 06:00.
    long days = long(std::trunc(value_));
    long y;
    unsigned m, d;
    CivilFromDays(days + kEpoch, &y, &m, &d);
    if (y < 1 || y > 9999) return false;
    // Each pointer may be null when the caller does not need that part.
    if (year) *year = (unsigned short)y;
    if (month) *month = (unsigned short)m;
    if (day) *day = (unsigned short)d;
    return true;
}

void TDateTime::DecodeTime(unsigned short* hour, unsigned short* minute, unsigned short* second,
                           unsigned short* msec) const
{
    double frac = std::fabs(value_ - std::trunc(value_));
    // Rounding to whole milliseconds hides the error of the binary fraction; cutting off could
    // turn 10:00:00.000 into 09:59:59.999.
    long ms = std::lround(frac * 86400000.0);
    // A fraction just below 1 can round up to 24:00. It is held at 23:59:59.999, because the day
    // has already been taken from the whole part.
    if (ms >= 86400000) ms = 86399999;
    if (hour) *hour = (unsigned short)(ms / 3600000);
    if (minute) *minute = (unsigned short)(ms / 60000 % 60);
    if (second) *second = (unsigned short)(ms / 1000 % 60);
    if (msec) *msec = (unsigned short)(ms % 1000);
}

AnsiString TDateTime::DateTimeString() const
{
    unsigned short y = 0, m = 0, d = 0, hh, nn, ss, ms;
    // A date outside the years 1..9999 leaves the zeros in place and prints as 0000-00-00.
    DecodeDate(&y, &m, &d);
    DecodeTime(&hh, &nn, &ss, &ms);
    AnsiString s;
    // Milliseconds do not count as a time of day here: half a second past midnight prints the date
    // alone.
    if (hh || nn || ss) s.sprintf("%04u-%02u-%02u %02u:%02u:%02u", y, m, d, hh, nn, ss);
    else s.sprintf("%04u-%02u-%02u", y, m, d);
    return s;
}

SYSTEMTIME DateTimeToSystemTime(const TDateTime& d)
{
    SYSTEMTIME st{};
    // These values stay when DecodeDate refuses the date, so the structure then carries day 0,
    // 1899-12-30.
    unsigned short y = 1899, m = 12, day = 30, hh, nn, ss, ms;
    d.DecodeDate(&y, &m, &day);
    d.DecodeTime(&hh, &nn, &ss, &ms);
    st.wYear = y;
    st.wMonth = m;
    st.wDay = day;
    st.wHour = hh;
    st.wMinute = nn;
    st.wSecond = ss;
    st.wMilliseconds = ms;
    long days = long(std::trunc(d.Val())) + kEpoch;
    // The remainder of a negative day count lies in -6..0, and adding 11 (4 + 7) keeps the sum
    // positive. Day 0 gives 11 % 7 = 4, day -1 gives 10 % 7 = 3, a Wednesday.
    st.wDayOfWeek = WORD(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday (4)
    return st;
}

TDateTime SystemTimeToDateTime(const SYSTEMTIME& st)
{
    // An impossible date gives day 0 instead of the exception EncodeDate would throw.
    if (!ValidDate(st.wYear, st.wMonth, st.wDay)) return TDateTime();
    double date = EncodeDate(st.wYear, st.wMonth, st.wDay).Val();
    // The clamps keep EncodeTime from throwing; a second of 60 becomes 59.
    double time = EncodeTime(std::min<WORD>(st.wHour, 23), std::min<WORD>(st.wMinute, 59),
                             std::min<WORD>(st.wSecond, 59), std::min<WORD>(st.wMilliseconds, 999))
                      .Val();
    // Before day 0 the time is subtracted, matching how DecodeTime reads the fraction: day -1 at
    // 06:00 is -1.25, not -0.75.
    return TDateTime(date >= 0 ? date + time : date - time);
}

TDateTime TDateTime::CurrentDateTime()
{
    SYSTEMTIME st;
    // Local time, not UTC.
    GetLocalTime(&st);
    return SystemTimeToDateTime(st);
}

TDateTime TDateTime::CurrentDate() { return TDateTime(std::trunc(CurrentDateTime().Val())); }

// ---- TRichEdit ----


bool TParaAttributes::Read(PARAFORMAT* pf) const
{
    *pf = PARAFORMAT{};
    // The message identifies the version of the structure by its size, so this must be set before
    // the call.
    pf->cbSize = sizeof(PARAFORMAT);
    // Reading does not create the window. Without one the result is false and the getters fall
    // back to 0 or left alignment.
    HWND h = edit_->HandleAllocated() ? edit_->GetHandle() : nullptr;
    return h && SendMessageA(h, EM_GETPARAFORMAT, 0, LPARAM(pf)) != 0;
}

void TParaAttributes::Write(unsigned long mask, long start, long right, long offset, unsigned short alignment)
{
    // Unlike Read, this asks for the window and so may create it. When it cannot be made yet, the
    // change is dropped.
    HWND h = edit_->GetHandle();
    if (!h) return;
    PARAFORMAT pf{};
    pf.cbSize = sizeof pf;
    // The mask names the fields that apply, so the setters can pass 0 for the others without
    // changing them.
    pf.dwMask = DWORD(mask);
    pf.dxStartIndent = LONG(start);
    pf.dxRightIndent = LONG(right);
    pf.dxOffset = LONG(offset);
    pf.wAlignment = alignment;
    SendMessageA(h, EM_SETPARAFORMAT, 0, LPARAM(&pf));
}

int TParaAttributes::GetRightIndent() const
{
    PARAFORMAT pf;
    // The control measures indents in twips, 20 to a point: 240 twips are 12 points. Parts of a
    // point are cut off.
    return Read(&pf) ? int(pf.dxRightIndent / 20) : 0;
}

void TParaAttributes::SetRightIndent(int points) { Write(PFM_RIGHTINDENT, 0, long(points) * 20, 0, 0); }

int TParaAttributes::GetFirstIndent() const
{
    PARAFORMAT pf;
    return Read(&pf) ? int(pf.dxStartIndent / 20) : 0;
}

void TParaAttributes::SetFirstIndent(int points) { Write(PFM_STARTINDENT, long(points) * 20, 0, 0, 0); }

TAlignment TParaAttributes::GetAlignment() const
{
    PARAFORMAT pf;
    if (!Read(&pf)) return taLeftJustify;
    return pf.wAlignment == PFA_RIGHT ? taRightJustify : pf.wAlignment == PFA_CENTER ? taCenter : taLeftJustify;
}

void TParaAttributes::SetAlignment(TAlignment a)
{
    Write(PFM_ALIGNMENT, 0, 0, 0, a == taRightJustify ? PFA_RIGHT : a == taCenter ? PFA_CENTER : PFA_LEFT);
}

TCustomRichEdit::TCustomRichEdit(TComponent* owner)
    : TCustomEdit(owner), Lines(new TControlLines(this, "\n")), Paragraph(new TParaAttributes(this))
{
    // The window class must be registered before CreateHandle makes the first window of it.
    RegisterRichEditControl();
    color_ = clWindow;
    SetBounds(0, 0, 185, 89);
}

TCustomRichEdit::~TCustomRichEdit()
{
    // Both hold a pointer back to this control, so they go before it does.
    delete Lines;
    delete Paragraph;
}

void TCustomRichEdit::CreateParams(TCreateParams& p)
{
    // The base fills in the common fields first; the lines below then adjust its style bits.
    // FrameStyleChanged runs this again on a live window, so it must depend on the fields alone.
    TCustomEdit::CreateParams(p);
    p.WinClassName = WC_RICHEDIT;
    p.Style &= ~ES_AUTOHSCROLL;
    p.Style |= ES_MULTILINE | ES_AUTOVSCROLL;
    if (wantReturns_) p.Style |= ES_WANTRETURN;
    if (!hideSelection_) p.Style |= ES_NOHIDESEL;
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) p.Style |= WS_VSCROLL;
    // Wrapped text has nothing to scroll sideways, so ssBoth gives just the vertical bar while
    // word wrap is on.
    if ((scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) && !wordWrap_) p.Style |= WS_HSCROLL;
    if (borderStyle_ == bsNone) p.ExStyle &= ~WS_EX_CLIENTEDGE;
}

void TCustomRichEdit::CreateWnd()
{
    TCustomEdit::CreateWnd();
    // The class library's own events need these notices.
    SendMessageA(handle_, EM_SETEVENTMASK, 0, LPARAM(ENM_CHANGE | ENM_SELCHANGE | ENM_PROTECTED));
}

void TCustomRichEdit::SetScrollBars(TScrollStyle s)
{
    if (s == scrollBars_) return;
    // Stored first, because FrameStyleChanged calls CreateParams, which reads this field. Without
    // a window the value waits there until one is created.
    scrollBars_ = s;
    FrameStyleChanged();
}

void TCustomRichEdit::SetHideSelection(bool h)
{
    hideSelection_ = h;
    FrameStyleChanged();
}

void TCustomRichEdit::SetWordWrap(bool w)
{
    wordWrap_ = w;
    FrameStyleChanged();
}

void TCustomRichEdit::SetBorderStyle(TBorderStyle b)
{
    if (b == borderStyle_) return;
    borderStyle_ = b;
    FrameStyleChanged();
}

// The undo buffer, the clipboard commands and the modified flag live in the window. Without one
// the questions answer false and the commands do nothing.
bool TCustomRichEdit::CanUndo() const { return handle_ && SendMessageA(handle_, EM_CANUNDO, 0, 0) != 0; }
void TCustomRichEdit::Undo()
{
    if (handle_) SendMessageA(handle_, WM_UNDO, 0, 0);
}
void TCustomRichEdit::ClearUndo()
{
    if (handle_) SendMessageA(handle_, EM_EMPTYUNDOBUFFER, 0, 0);
}
void TCustomRichEdit::CutToClipboard()
{
    if (handle_) SendMessageA(handle_, WM_CUT, 0, 0);
}
void TCustomRichEdit::CopyToClipboard()
{
    if (handle_) SendMessageA(handle_, WM_COPY, 0, 0);
}
void TCustomRichEdit::PasteFromClipboard()
{
    if (handle_) SendMessageA(handle_, WM_PASTE, 0, 0);
}
void TCustomRichEdit::ClearSelection()
{
    // Deletes the selected text without putting it on the clipboard.
    if (handle_) SendMessageA(handle_, WM_CLEAR, 0, 0);
}
bool TCustomRichEdit::CanPaste() const { return handle_ && SendMessageA(handle_, EM_CANPASTE, 0, 0) != 0; }
bool TCustomRichEdit::GetModified() const { return handle_ && SendMessageA(handle_, EM_GETMODIFY, 0, 0) != 0; }
void TCustomRichEdit::SetModified(bool m)
{
    if (handle_) SendMessageA(handle_, EM_SETMODIFY, m ? TRUE : FALSE, 0);
}

// ---- TDateTimePicker ----

TDateTimePicker::TDateTimePicker(TComponent* owner) : TWinControl(owner)
{
    RegisterDateTimeControls();
    // value_ stands for the control's value until the window exists, and CreateWnd hands it over.
    value_ = TDateTime::CurrentDateTime();
    color_ = clWindow;
    SetTabStop(true);
    SetBounds(0, 0, 186, 21);
}

void TDateTimePicker::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    p.WinClassName = WC_DATETIMEPICK;
    p.Style |= WS_TABSTOP;
    // The time format already includes the up-down buttons, so DTS_UPDOWN is added below for dates
    // alone.
    if (kind_ == dtkTime) p.Style |= DTS_TIMEFORMAT;
    else if (dateFormat_ == dfLong) p.Style |= DTS_LONGDATEFORMAT;
    if (kind_ == dtkDate && dateMode_ == dmUpDown) p.Style |= DTS_UPDOWN;
}

void TDateTimePicker::CreateWnd()
{
    TWinControl::CreateWnd();
    // A new window would start with its own value; this gives it the one set before, or saved by
    // Recreate.
    SYSTEMTIME st = DateTimeToSystemTime(value_);
    SendMessageA(handle_, DTM_SETSYSTEMTIME, GDT_VALID, LPARAM(&st));
}

TDateTime TDateTimePicker::GetDateTime() const
{
    // Once there is a window it holds the current value, so it is asked instead of value_.
    if (!handle_) return value_;
    SYSTEMTIME st{};
    SendMessageA(handle_, DTM_GETSYSTEMTIME, 0, LPARAM(&st));
    return SystemTimeToDateTime(st);
}

void TDateTimePicker::SetDateTime(TDateTime d)
{
    value_ = d;
    if (!handle_) return;
    SYSTEMTIME st = DateTimeToSystemTime(d);
    SendMessageA(handle_, DTM_SETSYSTEMTIME, GDT_VALID, LPARAM(&st));
}

TDateTime TDateTimePicker::GetDate() const { return TDateTime(std::trunc(GetDateTime().Val())); }

void TDateTimePicker::SetDate(TDateTime d)
{
    // Keeps the time of day while the date changes. The sign of the new day decides whether the
    // fraction is added or subtracted: 06:00 on day 2 is 2.25, on day -1 it is -1.25.
    double time = std::fabs(GetDateTime().Val() - std::trunc(GetDateTime().Val()));
    double day = std::trunc(d.Val());
    SetDateTime(TDateTime(day >= 0 ? day + time : day - time));
}

TDateTime TDateTimePicker::GetTime() const
{
    double v = GetDateTime().Val();
    return TDateTime(std::fabs(v - std::trunc(v)));
}

void TDateTimePicker::SetTime(TDateTime t)
{
    double day = std::trunc(GetDateTime().Val());
    // The date part of t is ignored; its fraction replaces the time on the current day.
    double time = std::fabs(t.Val() - std::trunc(t.Val()));
    SetDateTime(TDateTime(day >= 0 ? day + time : day - time));
}

void TDateTimePicker::Recreate()
{
    if (!handle_) return;
    // The value must be read before the window goes, since CreateWnd sends value_ to the new one.
    // A new window is needed because the kind and format are style bits given at creation.
    value_ = GetDateTime();
    DestroyHandle();
    CreateHandle();
}

void TDateTimePicker::SetKind(TDateTimeKind k)
{
    if (k == kind_) return;
    kind_ = k;
    Recreate();
}

void TDateTimePicker::SetDateFormat(TDTDateFormat f)
{
    if (f == dateFormat_) return;
    dateFormat_ = f;
    Recreate();
}

void TDateTimePicker::SetDateMode(TDTDateMode m)
{
    if (m == dateMode_) return;
    dateMode_ = m;
    Recreate();
}

void TDateTimePicker::WndProc(TMessage& m)
{
    if (m.Msg == CN_NOTIFY) {
        auto* n = reinterpret_cast<const NMHDR*>(m.LParam);
        if (n && n->code == DTN_DATETIMECHANGE) {
            // The notice arrives through the parent, which sends WM_NOTIFY back as CN_NOTIFY.
            // value_ is updated before OnChange, so the handler finds it current.
            value_ = SystemTimeToDateTime(reinterpret_cast<const NMDATETIMECHANGE*>(m.LParam)->st);
            if (OnChange) OnChange(this);
            m.Result = 0;
            return;
        }
    }
    TWinControl::WndProc(m);
}

// ---- TMonthCalendar ----

TMonthCalendar::TMonthCalendar(TComponent* owner) : TWinControl(owner)
{
    RegisterDateTimeControls();
    value_ = TDateTime::CurrentDate();
    color_ = clWindow;
    SetTabStop(true);
    SetBounds(0, 0, 191, 154);
}

void TMonthCalendar::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    p.WinClassName = WC_MONTHCAL;
    p.Style |= WS_TABSTOP;
}

void TMonthCalendar::CreateWnd()
{
    TWinControl::CreateWnd();
    SYSTEMTIME st = DateTimeToSystemTime(value_);
    SendMessageA(handle_, MCM_SETCURSEL, 0, LPARAM(&st));
    // Fitting needs the window, since the control itself reports the size it needs. SetAutoSize
    // therefore leaves the work to this line when called earlier.
    if (autoSize_) FitSize();
}

TDateTime TMonthCalendar::GetDate() const
{
    if (!handle_) return value_;
    SYSTEMTIME st{};
    SendMessageA(handle_, MCM_GETCURSEL, 0, LPARAM(&st));
    return TDateTime(std::trunc(SystemTimeToDateTime(st).Val()));
}

void TMonthCalendar::SetDate(TDateTime d)
{
    // The time of day is cut off here, in GetDate and in the notice, so value_ holds whole days.
    value_ = TDateTime(std::trunc(d.Val()));
    if (!handle_) return;
    SYSTEMTIME st = DateTimeToSystemTime(value_);
    SendMessageA(handle_, MCM_SETCURSEL, 0, LPARAM(&st));
}

void TMonthCalendar::SetAutoSize(bool a)
{
    autoSize_ = a;
    if (a && handle_) FitSize();
}

void TMonthCalendar::FitSize()
{
    RECT r{};
    // When the control gives no size, the present bounds stay.
    if (!SendMessageA(handle_, MCM_GETMINREQRECT, 0, LPARAM(&r))) return;
    // An aligned calendar keeps the size its side gives it across.
    int w = (align_ == alTop || align_ == alBottom || align_ == alClient) ? width_ : int(r.right - r.left);
    int h = (align_ == alLeft || align_ == alRight || align_ == alClient) ? height_ : int(r.bottom - r.top);
    // SetBounds, not SetBoundsQuiet: an aligned calendar that changes its size must have its
    // siblings laid out again.
    SetBounds(left_, top_, w, h);
}

void TMonthCalendar::WndProc(TMessage& m)
{
    if (m.Msg == CN_NOTIFY) {
        auto* n = reinterpret_cast<const NMHDR*>(m.LParam);
        if (n && n->code == MCN_SELCHANGE) {
            value_ = TDateTime(std::trunc(SystemTimeToDateTime(reinterpret_cast<const NMSELCHANGE*>(m.LParam)->stSelStart).Val()));
            if (OnClick) OnClick(this);
            m.Result = 0;
            return;
        }
    }
    TWinControl::WndProc(m);
}

// ---- TCppWebBrowser ----

TCppWebBrowser::TCppWebBrowser(TComponent* owner) : TWinControl(owner)
{
    RegisterHtmlViewControl();
    color_ = clWindow;
    SetTabStop(true);
    SetBounds(0, 0, 300, 150);
}

void TCppWebBrowser::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    p.WinClassName = WC_HTMLVIEW;
    p.Style |= WS_TABSTOP;
}

void TCppWebBrowser::CreateWnd()
{
    TWinControl::CreateWnd();
    if (pending_.empty()) return;
    AnsiString what = pending_;
    // Cleared before the replay, on a copy, because Navigate and LoadHtml take a reference and may
    // store into pending_ themselves.
    pending_.clear();
    if (pendingHtml_) LoadHtml(what);
    else Navigate(what);
}

void TCppWebBrowser::Navigate(const AnsiString& url, void*, void*, void*, void*)
{
    // Asking for the handle may create the window, and CreateWnd then replays an earlier request
    // before this one is sent. With no window possible yet, the latest request replaces the one
    // waiting.
    HWND h = GetHandle();
    if (!h) {
        pending_ = url;
        pendingHtml_ = false;
        return;
    }
    SendMessageA(h, HVM_NAVIGATE, 0, LPARAM(url.c_str()));
}

void TCppWebBrowser::LoadHtml(const AnsiString& html)
{
    HWND h = GetHandle();
    if (!h) {
        pending_ = html;
        pendingHtml_ = true;
        return;
    }
    // The viewer takes UTF-8, while the class library's strings are GBK.
    std::string utf8 = GbkToUtf8(html);
    SendMessageA(h, HVM_SETHTML, 0, LPARAM(utf8.c_str()));
}

void TCppWebBrowser::GoBack()
{
    if (HWND h = GetHandle()) SendMessageA(h, HVM_GOBACK, 0, 0);
}

void TCppWebBrowser::GoForward()
{
    if (HWND h = GetHandle()) SendMessageA(h, HVM_GOFORWARD, 0, 0);
}

AnsiString TCppWebBrowser::GetLocationURL() const
{
    // Before the window exists, a waiting address is the answer; waiting HTML text has no address,
    // so the result is empty.
    if (!handle_) return pendingHtml_ ? AnsiString() : pending_;
    int n = int(SendMessageA(handle_, HVM_GETLOCATION, 0, 0));
    // The first call, without a buffer, gives the length; the extra byte is for the closing zero,
    // which the resize below cuts off again.
    std::string buf(size_t(n) + 1, '\0');
    n = int(SendMessageA(handle_, HVM_GETLOCATION, WPARAM(buf.size()), LPARAM(buf.data())));
    buf.resize(size_t(n));
    return AnsiString(buf);
}

AnsiString TCppWebBrowser::PageText() const
{
    // HTML that is still waiting is not parsed, so there is no text before the window exists.
    if (!handle_) return AnsiString();
    int n = int(SendMessageA(handle_, HVM_GETPLAINTEXT, 0, 0));
    std::string buf(size_t(n) + 1, '\0');
    n = int(SendMessageA(handle_, HVM_GETPLAINTEXT, WPARAM(buf.size()), LPARAM(buf.data())));
    buf.resize(size_t(n));
    return AnsiString(buf);
}
