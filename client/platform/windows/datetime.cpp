// The date-time controls over QDateTimeEdit and QCalendarWidget.
#include "platform/windows/datetime.h"
#include "platform/base/gbk.h"
#include "platform/system/clock.h"
#include "platform/windows/window_internal.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QDateTimeEdit>

namespace {


// An impossible date or time, such as 30 February, gives an invalid result, which Valid depends
// on. The day of the week is not read.
QDateTime FromSystemTime(const SYSTEMTIME& st)
{
    return QDateTime(QDate(st.wYear, st.wMonth, st.wDay),
                     QTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds));
}

SYSTEMTIME ToSystemTime(const QDateTime& dt)
{
    SYSTEMTIME st{};
    QDate d = dt.date();
    QTime t = dt.time();
    st.wYear = WORD(d.year());
    st.wMonth = WORD(d.month());
    st.wDay = WORD(d.day());
    // Qt numbers Monday 1 to Sunday 7, so the remainder changes only Sunday.
    st.wDayOfWeek = WORD(d.dayOfWeek() % 7);  // Sunday 0
    st.wHour = WORD(t.hour());
    st.wMinute = WORD(t.minute());
    st.wSecond = WORD(t.second());
    st.wMilliseconds = WORD(t.msec());
    return st;
}

// False for null too, so a caller may dereference st once this has passed.
bool Valid(const SYSTEMTIME* st)
{
    return st && FromSystemTime(*st).isValid();
}

QDateTime Today()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return FromSystemTime(now);
}

// hdr must be the first member of the full notice record, because the parent gets only this
// address and casts it to the larger type. The send is synchronous, so the record can live on the
// sender's stack.
void SendNotice(HWND h, NMHDR* hdr, UINT code)
{
    hdr->hwndFrom = h;
    hdr->idFrom = UINT_PTR(GetWindowLongPtrA(h, GWL_ID));
    hdr->code = code;
    if (HWND parent = GetParent(h)) SendMessageA(parent, WM_NOTIFY, WPARAM(hdr->idFrom), LPARAM(hdr));
}

// ---- Picker ----

QWidget* MakePicker(HWND h, QWidget* parent, DWORD style)
{
    auto* e = new QDateTimeEdit(parent);
    // DTS_TIMEFORMAT (0x0009) contains the DTS_UPDOWN bit (0x0001), so the whole mask is compared;
    // a plain bit test would turn an up-down date picker into a time picker.
    bool time = (style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
    if (time) e->setDisplayFormat(QStringLiteral("H:mm:ss"));
    else if (style & DTS_LONGDATEFORMAT) e->setDisplayFormat(QString::fromUtf8("yyyy\xE5\xB9\xB4M\xE6\x9C\x88" "d\xE6\x97\xA5"));
    else e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    e->setCalendarPopup(!time && !(style & DTS_UPDOWN));
    e->setDateTimeRange(QDateTime(QDate(1752, 9, 14), QTime(0, 0)), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)));
    // Set before the signal is connected, so creating the picker sends no notice.
    e->setDateTime(Today());
    QObject::connect(e, &QDateTimeEdit::dateTimeChanged, e, [h](const QDateTime& dt) {
        NMDATETIMECHANGE n{};
        n.dwFlags = DWORD(GDT_VALID);
        n.st = ToSystemTime(dt);
        SendNotice(h, &n.nmhdr, DTN_DATETIMECHANGE);
    });
    return e;
}

// Null when the window is unknown, has no widget yet or holds another type; PickerProc then leaves
// the message to DefWindowProcA.
QDateTimeEdit* PickerOf(HWND h)
{
    auto w = winimpl::Find(h);
    return w ? qobject_cast<QDateTimeEdit*>(w->widget) : nullptr;
}

LRESULT PickerProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    QDateTimeEdit* e = PickerOf(h);
    if (!e) return DefWindowProcA(h, msg, wParam, lParam);
    // Meaningful only for the DTM_ messages; in WM_GETTEXT the same lParam is a character buffer.
    auto* st = reinterpret_cast<SYSTEMTIME*>(lParam);
    switch (msg) {
    case DTM_GETSYSTEMTIME:
        if (st) *st = ToSystemTime(e->dateTime());
        return LRESULT(GDT_VALID);
    case DTM_SETSYSTEMTIME: {
        // Any wParam but GDT_VALID is refused, so the picker cannot be set to "no date".
        if (wParam != GDT_VALID || !Valid(st)) return FALSE;
        // Without the blocker the new value would raise dateTimeChanged and reach the parent as if
        // the user had made it.
        QSignalBlocker quiet(e);
        e->setDateTime(FromSystemTime(*st));
        return TRUE;
    }
    case DTM_SETRANGE: {
        if (!st) return FALSE;
        // A new limit can push the current value into range, which would also signal a change. A
        // flagged limit that is not a valid time is skipped, and the result is still TRUE.
        QSignalBlocker quiet(e);
        if ((wParam & GDTR_MIN) && Valid(&st[0])) e->setMinimumDateTime(FromSystemTime(st[0]));
        if ((wParam & GDTR_MAX) && Valid(&st[1])) e->setMaximumDateTime(FromSystemTime(st[1]));
        return TRUE;
    }
    case WM_GETTEXT: {
        std::string t = Utf8ToGbk(e->text().toStdString());
        if (!wParam || !lParam) return 0;
        // wParam counts the terminating zero: with room for 8, the 10 bytes of "2024-05-01" are
        // cut to 7 and a zero.
        size_t n = std::min(t.size(), size_t(wParam) - 1);
        std::copy_n(t.data(), n, reinterpret_cast<char*>(lParam));
        reinterpret_cast<char*>(lParam)[n] = 0;
        return LRESULT(n);
    }
    // Counts GBK bytes without the terminator: a long date of 2024, 5 and 1 has six digits and
    // three double-byte marks, so 12.
    case WM_GETTEXTLENGTH: return LRESULT(Utf8ToGbk(e->text().toStdString()).size());
    case WM_SETTEXT: return TRUE;  // the picker shows its value, not a text
    default: return DefWindowProcA(h, msg, wParam, lParam);
    }
}

// ---- Month calendar ----

QWidget* MakeCalendar(HWND h, QWidget* parent, DWORD)
{
    auto* c = new QCalendarWidget(parent);
    c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    c->setGridVisible(false);
    // As in MakePicker, the value comes before the connection, so no notice is sent at creation.
    c->setSelectedDate(Today().date());
    QObject::connect(c, &QCalendarWidget::selectionChanged, c, [h, c] {
        NMSELCHANGE n{};
        // One day is selected at a time, so start and end are the same day at midnight.
        n.stSelStart = n.stSelEnd = ToSystemTime(QDateTime(c->selectedDate(), QTime(0, 0)));
        SendNotice(h, &n.nmhdr, MCN_SELCHANGE);
    });
    return c;
}

QCalendarWidget* CalendarOf(HWND h)
{
    auto w = winimpl::Find(h);
    return w ? qobject_cast<QCalendarWidget*>(w->widget) : nullptr;
}

LRESULT CalendarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    QCalendarWidget* c = CalendarOf(h);
    if (!c) return DefWindowProcA(h, msg, wParam, lParam);
    auto* st = reinterpret_cast<SYSTEMTIME*>(lParam);
    switch (msg) {
    case MCM_GETCURSEL:
        if (!st) return FALSE;
        *st = ToSystemTime(QDateTime(c->selectedDate(), QTime(0, 0)));
        return TRUE;
    case MCM_SETCURSEL: {
        // The time fields must be valid as well, although only the date is used.
        if (!Valid(st)) return FALSE;
        QDate d = FromSystemTime(*st).date();
        // A day outside the calendar's limits is refused and the selection stays, rather than
        // moving to the nearest allowed day.
        if (d < c->minimumDate() || d > c->maximumDate()) return FALSE;
        QSignalBlocker quiet(c);
        c->setSelectedDate(d);
        return TRUE;
    }
    case MCM_SETTODAY: return 0;
    case MCM_GETMINREQRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r) return FALSE;
        // Takes the larger of the two hints in each direction: 200 x 150 and 180 x 160 give 200 x
        // 160.
        QSize s = c->minimumSizeHint().expandedTo(c->sizeHint());
        *r = RECT{0, 0, s.width(), s.height()};
        return TRUE;
    }
    default: return DefWindowProcA(h, msg, wParam, lParam);
    }
}

}  // namespace

void RegisterDateTimeControls()
{
    static bool done = false;
    if (done) return;
    RegisterStandardControls();
    // done becomes true only when the picker class was registered, so a failed attempt can be
    // repeated. Once it is set, later calls return early and the base entries below are not added
    // twice.
    done = winimpl::RegisterStockClass(WC_DATETIMEPICK, CS_DBLCLKS, PickerProc, MakePicker) != 0;
    if (!done) return;
    winimpl::RegisterStockClass(WC_MONTHCAL, CS_DBLCLKS, CalendarProc, MakeCalendar);
    winimpl::MoreStockBases().push_back({WC_DATETIMEPICK, PickerProc, MakePicker});
    winimpl::MoreStockBases().push_back({WC_MONTHCAL, CalendarProc, MakeCalendar});
}
