// Class library: TRichEdit (plain text with links, undo and the clipboard),
// TDateTimePicker and TMonthCalendar with the TDateTime value type, and
// TCppWebBrowser, the HTML viewer in place of the browser control. Each is
// a standard control of the system layer (richedit.h, datetime.h,
// htmlview.h) underneath.
#pragma once
#include "platform/windows/richedit.h"
#include "vcl/stdctrls.h"

#include <string>

// ---- TDateTime ---------------------------------------------------------------------------

// A point in time as the class library counts it: days since 1899-12-30 in
// the whole part, the time of day as the fraction.
class TDateTime {
public:
    TDateTime() = default;
    TDateTime(double value) : value_(value) {}  // NOLINT: converts as the class library's does
    TDateTime(unsigned short year, unsigned short month, unsigned short day);
    operator double() const { return value_; }
    double Val() const { return value_; }
    // Date and time of day; false (and nothing written) for a date out of
    // the years 1..9999.
    bool DecodeDate(unsigned short* year, unsigned short* month, unsigned short* day) const;
    void DecodeTime(unsigned short* hour, unsigned short* minute, unsigned short* second,
                    unsigned short* msec) const;
    // "yyyy-mm-dd hh:nn:ss" (the date alone when there is no time of day).
    AnsiString DateTimeString() const;
    static TDateTime CurrentDate();
    static TDateTime CurrentDateTime();

private:
    double value_ = 0;
};
TDateTime EncodeDate(unsigned short year, unsigned short month, unsigned short day);
TDateTime EncodeTime(unsigned short hour, unsigned short minute, unsigned short second, unsigned short msec);
inline TDateTime Date() { return TDateTime::CurrentDate(); }
inline TDateTime Now() { return TDateTime::CurrentDateTime(); }
inline void DecodeDate(const TDateTime& d, unsigned short& y, unsigned short& m, unsigned short& day)
{
    d.DecodeDate(&y, &m, &day);
}
inline void DecodeTime(const TDateTime& d, unsigned short& h, unsigned short& m, unsigned short& s, unsigned short& ms)
{
    d.DecodeTime(&h, &m, &s, &ms);
}
SYSTEMTIME DateTimeToSystemTime(const TDateTime& d);
TDateTime SystemTimeToDateTime(const SYSTEMTIME& st);

// ---- TRichEdit ---------------------------------------------------------------------------

class TCustomRichEdit;

// The paragraph format of the selection; indents in points.
class TParaAttributes {
public:
    explicit TParaAttributes(TCustomRichEdit* edit) : edit_(edit) {}
    int GetRightIndent() const;
    void SetRightIndent(int points);
    int GetFirstIndent() const;
    void SetFirstIndent(int points);
    TAlignment GetAlignment() const;
    void SetAlignment(TAlignment a);

    Property<TParaAttributes, int, &TParaAttributes::GetRightIndent, &TParaAttributes::SetRightIndent> RightIndent{
        this};
    Property<TParaAttributes, int, &TParaAttributes::GetFirstIndent, &TParaAttributes::SetFirstIndent> FirstIndent{
        this};
    Property<TParaAttributes, TAlignment, &TParaAttributes::GetAlignment, &TParaAttributes::SetAlignment> Alignment{
        this};

private:
    bool Read(PARAFORMAT* pf) const;
    void Write(unsigned long mask, long start, long right, long offset, unsigned short alignment);
    TCustomRichEdit* edit_;
};

// Byte positions (SelStart, SelLength, the link ranges) count GBK bytes of
// Text, a line break being one byte.
typedef std::function<void(TObject* Sender, int StartPos, int EndPos, bool& AllowChange)> TRichEditProtectChange;

class TCustomRichEdit : public TCustomEdit {
public:
    explicit TCustomRichEdit(TComponent* owner);
    ~TCustomRichEdit() override;
    TStrings* const Lines;
    TParaAttributes* const Paragraph;

    TScrollStyle GetScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle s);
    bool GetHideSelection() const { return hideSelection_; }
    void SetHideSelection(bool h);
    bool GetWantTabs() const { return wantTabs_; }
    void SetWantTabs(bool w) { wantTabs_ = w; }
    bool GetWantReturns() const { return wantReturns_; }
    void SetWantReturns(bool w) { wantReturns_ = w; }
    bool GetWordWrap() const { return wordWrap_; }
    void SetWordWrap(bool w);
    // Always plain text here; kept for forms that set it.
    bool GetPlainText() const { return true; }
    void SetPlainText(bool) {}
    TBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle b);

    bool CanUndo() const;
    void Undo();
    void ClearUndo();
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    void ClearSelection();
    // Text of the clipboard could be pasted now.
    bool CanPaste() const;
    bool GetModified() const;
    void SetModified(bool m);

    Property<TCustomRichEdit, TScrollStyle, &TCustomRichEdit::GetScrollBars, &TCustomRichEdit::SetScrollBars>
        ScrollBars{this};
    Property<TCustomRichEdit, bool, &TCustomRichEdit::GetHideSelection, &TCustomRichEdit::SetHideSelection>
        HideSelection{this};
    Property<TCustomRichEdit, bool, &TCustomRichEdit::GetWantTabs, &TCustomRichEdit::SetWantTabs> WantTabs{this};
    Property<TCustomRichEdit, bool, &TCustomRichEdit::GetWantReturns, &TCustomRichEdit::SetWantReturns> WantReturns{
        this};
    Property<TCustomRichEdit, bool, &TCustomRichEdit::GetWordWrap, &TCustomRichEdit::SetWordWrap> WordWrap{this};
    Property<TCustomRichEdit, bool, &TCustomRichEdit::GetPlainText, &TCustomRichEdit::SetPlainText> PlainText{this};
    Property<TCustomRichEdit, TBorderStyle, &TCustomRichEdit::GetBorderStyle, &TCustomRichEdit::SetBorderStyle>
        BorderStyle{this};
    Property<TCustomRichEdit, bool, &TCustomRichEdit::GetModified, &TCustomRichEdit::SetModified> Modified{this};
    // A change of protected text. No text is ever protected here (the
    // control holds plain text), so it is never asked.
    TRichEditProtectChange OnProtectChange;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    bool WantsKey(WORD key) const override
    {
        return (key == 0x0D && wantReturns_) || (key == 0x09 && wantTabs_);
    }

private:
    TScrollStyle scrollBars_ = ssBoth;
    bool hideSelection_ = true;
    bool wantTabs_ = false;
    bool wantReturns_ = true;
    bool wordWrap_ = true;
    TBorderStyle borderStyle_ = bsSingle;
};

class TRichEdit : public TCustomRichEdit {
public:
    explicit TRichEdit(TComponent* owner) : TCustomRichEdit(owner) {}
};

// ---- Date and time -----------------------------------------------------------------------

enum TDateTimeKind { dtkDate, dtkTime };
enum TDTDateFormat { dfShort, dfLong };
enum TDTDateMode { dmComboBox, dmUpDown };

class TDateTimePicker : public TWinControl {
public:
    explicit TDateTimePicker(TComponent* owner);
    TDateTime GetDateTime() const;
    void SetDateTime(TDateTime d);
    // The date part (whole days) and the time of day (the fraction).
    TDateTime GetDate() const;
    void SetDate(TDateTime d);
    TDateTime GetTime() const;
    void SetTime(TDateTime t);
    TDateTimeKind GetKind() const { return kind_; }
    void SetKind(TDateTimeKind k);
    TDTDateFormat GetDateFormat() const { return dateFormat_; }
    void SetDateFormat(TDTDateFormat f);
    TDTDateMode GetDateMode() const { return dateMode_; }
    void SetDateMode(TDTDateMode m);
    void WndProc(TMessage& message) override;

    Property<TDateTimePicker, TDateTime, &TDateTimePicker::GetDateTime, &TDateTimePicker::SetDateTime> DateTime{this};
    Property<TDateTimePicker, TDateTime, &TDateTimePicker::GetDate, &TDateTimePicker::SetDate> Date{this};
    Property<TDateTimePicker, TDateTime, &TDateTimePicker::GetTime, &TDateTimePicker::SetTime> Time{this};
    Property<TDateTimePicker, TDateTimeKind, &TDateTimePicker::GetKind, &TDateTimePicker::SetKind> Kind{this};
    Property<TDateTimePicker, TDTDateFormat, &TDateTimePicker::GetDateFormat, &TDateTimePicker::SetDateFormat>
        DateFormat{this};
    Property<TDateTimePicker, TDTDateMode, &TDateTimePicker::GetDateMode, &TDateTimePicker::SetDateMode> DateMode{
        this};
    // A change made by the user.
    TNotifyEvent OnChange;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;

private:
    void Recreate();
    TDateTime value_;
    TDateTimeKind kind_ = dtkDate;
    TDTDateFormat dateFormat_ = dfShort;
    TDTDateMode dateMode_ = dmComboBox;
};

class TMonthCalendar : public TWinControl {
public:
    explicit TMonthCalendar(TComponent* owner);
    // The selected day (no time of day).
    TDateTime GetDate() const;
    void SetDate(TDateTime d);
    bool GetAutoSize() const { return autoSize_; }
    void SetAutoSize(bool a);
    void WndProc(TMessage& message) override;

    Property<TMonthCalendar, TDateTime, &TMonthCalendar::GetDate, &TMonthCalendar::SetDate> Date{this};
    Property<TMonthCalendar, bool, &TMonthCalendar::GetAutoSize, &TMonthCalendar::SetAutoSize> AutoSize{this};
    // OnClick: the user chose a day.

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;

private:
    void FitSize();
    TDateTime value_;
    bool autoSize_ = false;
};

// ---- HTML viewer -------------------------------------------------------------------------

class TCppWebBrowser : public TWinControl {
public:
    explicit TCppWebBrowser(TComponent* owner);
    // Shows a local page (a path or file: address) or about:blank; a web
    // address shows a page with the address as a link, which opens in the
    // desktop's browser. The further arguments of the browser control are
    // accepted and not used.
    void Navigate(const AnsiString& url, void* flags = nullptr, void* target = nullptr, void* post = nullptr,
                  void* headers = nullptr);
    // Shows HTML text given in GBK.
    void LoadHtml(const AnsiString& html);
    void GoBack();
    void GoForward();
    AnsiString GetLocationURL() const;
    // The page's text without markup (GBK).
    AnsiString PageText() const;
    void SetNone(AnsiString) {}

    StringProperty<TCppWebBrowser, &TCppWebBrowser::GetLocationURL, &TCppWebBrowser::SetNone> LocationURL{this};

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;

private:
    AnsiString pending_;  // an address asked for before the window existed
    bool pendingHtml_ = false;
};
