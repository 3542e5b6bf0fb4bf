// Class library: the common ground of components and controls. Properties
// are small proxy members (`Edit1->Text = "..."`, `if (CheckBox1->Checked)`)
// that call the owner's getter and setter; events are std::function members
// bound to handler methods with Handler(this, &TForm1::Button1Click).
#pragma once
#include "platform/base/ansistring.h"
#include "platform/canvas/gdi.h"
#include "platform/windows/window.h"

#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

// ---- Properties --------------------------------------------------------------

// A property of an object O with value type T: reading calls (o->*G)(),
// assigning calls (o->*S)(value). Copying a property copies its value.
template <class O, class T, T (O::*G)() const, void (O::*S)(T)>
class Property {
public:
    explicit Property(O* o) : o_(o) {}
    Property(const Property&) = delete;
    operator T() const { return (o_->*G)(); }
    T Get() const { return (o_->*G)(); }
    Property& operator=(T v)
    {
        (o_->*S)(std::move(v));
        return *this;
    }
    Property& operator=(const Property& p) { return *this = p.Get(); }
    template <class U>
    Property& operator+=(const U& u)
    {
        return *this = T(Get() + u);
    }
    template <class U>
    Property& operator-=(const U& u)
    {
        return *this = T(Get() - u);
    }
    // Members of the value, on a kept copy (valid until the next use).
    const T* operator->() const
    {
        cache_ = Get();
        return &cache_;
    }

protected:
    O* o_;
    mutable T cache_{};
};

// A text property: reads as AnsiString and offers its usual members.
template <class O, AnsiString (O::*G)() const, void (O::*S)(AnsiString)>
class StringProperty : public Property<O, AnsiString, G, S> {
    using Base = Property<O, AnsiString, G, S>;

public:
    using Base::Base;
    using Base::operator=;
    StringProperty& operator=(const char* s)
    {
        Base::operator=(AnsiString(s ? s : ""));
        return *this;
    }
    StringProperty& operator=(const StringProperty& p)
    {
        Base::operator=(p.Get());
        return *this;
    }
    int Length() const { return Kept().Length(); }
    bool IsEmpty() const { return Kept().IsEmpty(); }
    const char* c_str() const { return Kept().c_str(); }
    AnsiString SubString(int i, int n) const { return Kept().SubString(i, n); }
    int Pos(std::string_view s) const { return Kept().Pos(s); }
    AnsiString Trim() const { return Kept().Trim(); }
    AnsiString UpperCase() const { return Kept().UpperCase(); }
    AnsiString LowerCase() const { return Kept().LowerCase(); }
    int ToInt() const { return Kept().ToInt(); }
    int ToIntDef(int d) const { return Kept().ToIntDef(d); }
    double ToDouble() const { return Kept().ToDouble(); }
    friend bool operator==(const StringProperty& p, std::string_view s) { return std::string_view(p.Kept()) == s; }
    friend bool operator!=(const StringProperty& p, std::string_view s) { return !(p == s); }
    friend AnsiString operator+(const StringProperty& p, std::string_view s) { return AnsiString(p.Get()) += s; }
    friend AnsiString operator+(std::string_view s, const StringProperty& p) { return AnsiString(s) += p.Get(); }

private:
    const AnsiString& Kept() const
    {
        this->cache_ = this->Get();
        return this->cache_;
    }
};

// ---- Sets, geometry, colours -------------------------------------------------

// The class library's Set<...>: a small bit set of an enumeration.
template <class E>
class Set {
public:
    Set() = default;
    Set(std::initializer_list<E> items)
    {
        for (E e : items) *this << e;
    }
    Set& operator<<(E i)
    {
        bits_ |= 1u << unsigned(i);
        return *this;
    }
    Set& operator>>(E i)
    {
        bits_ &= ~(1u << unsigned(i));
        return *this;
    }
    bool Contains(E i) const { return (bits_ >> unsigned(i)) & 1u; }
    bool Empty() const { return bits_ == 0; }
    bool operator==(const Set&) const = default;

private:
    unsigned bits_ = 0;
};

enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
typedef Set<TShiftStateItem> TShiftState;
// The shift state of a key or mouse message.
TShiftState KeysToShiftState(WPARAM mouseKeys);
TShiftState KeyboardShiftState();

struct TPoint : POINT {
    TPoint() : POINT{0, 0} {}
    TPoint(int x0, int y0) : POINT{x0, y0} {}
    TPoint(const POINT& p) : POINT(p) {}
};

struct TRect : RECT {
    TRect() : RECT{0, 0, 0, 0} {}
    TRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    TRect(const RECT& r) : RECT(r) {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(const POINT& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool operator==(const TRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};
inline TRect Rect(int l, int t, int r, int b) { return TRect(l, t, r, b); }
inline TPoint Point(int x, int y) { return TPoint(x, y); }

// A colour: an RGB value (red in the low byte), or a system colour
// (0x80000000 | index) that ColorToRGB turns into RGB.
typedef int32_t TColor;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clScrollBar = TColor(0x80000000);
constexpr TColor clBackground = TColor(0x80000001);
constexpr TColor clActiveCaption = TColor(0x80000002);
constexpr TColor clWindow = TColor(0x80000005);
constexpr TColor clWindowFrame = TColor(0x80000006);
constexpr TColor clWindowText = TColor(0x80000008);
constexpr TColor clHighlight = TColor(0x8000000D);
constexpr TColor clHighlightText = TColor(0x8000000E);
constexpr TColor clBtnFace = TColor(0x8000000F);
constexpr TColor clBtnShadow = TColor(0x80000010);
constexpr TColor clGrayText = TColor(0x80000011);
constexpr TColor clBtnText = TColor(0x80000012);
constexpr TColor clBtnHighlight = TColor(0x80000014);
constexpr TColor cl3DDkShadow = TColor(0x80000015);
constexpr TColor cl3DLight = TColor(0x80000016);
constexpr TColor clInfoText = TColor(0x80000017);
constexpr TColor clInfoBk = TColor(0x80000018);
// The classic Windows scheme for the system colours.
COLORREF ColorToRGB(TColor c);

// ---- Objects, components, events ---------------------------------------------

class TObject {
public:
    virtual ~TObject() = default;
};

typedef std::function<void(TObject* Sender)> TNotifyEvent;

// Binds a handler method to an event: Button1->OnClick = Handler(this, &TForm1::Button1Click).
template <class C, class... A>
std::function<void(A...)> Handler(C* object, void (C::*method)(A...))
{
    return [object, method](A... args) { (object->*method)(std::forward<A>(args)...); };
}

// A component: a name, an owner that frees it, and a Tag. Components
// register with their owner, which deletes them in its destructor (in
// reverse order of creation); a component deleted earlier leaves the list.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* GetOwner() const { return owner_; }
    int ComponentCount() const { return int(components_.size()); }
    TComponent* GetComponent(int i) const { return components_[size_t(i)]; }
    // The owned component of that name (ASCII case ignored), or null.
    TComponent* FindComponent(const AnsiString& name) const;

    AnsiString GetName() const { return name_; }
    virtual void SetName(AnsiString name) { name_ = std::move(name); }
    intptr_t GetTag() const { return tag_; }
    void SetTag(intptr_t t) { tag_ = t; }

    // Notification of components freed (the class library's FreeNotification).
    void FreeNotification(TComponent* c);
    void RemoveFreeNotification(TComponent* c);

    StringProperty<TComponent, &TComponent::GetName, &TComponent::SetName> Name{this};
    // Pointer-sized, so a pointer fits.
    Property<TComponent, intptr_t, &TComponent::GetTag, &TComponent::SetTag> Tag{this};

protected:
    enum TOperation { opInsert, opRemove };
    virtual void Notification(TComponent* component, TOperation operation);
    bool Destroying() const { return destroying_; }

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
    std::set<TComponent*> notified_;
    AnsiString name_;
    intptr_t tag_ = 0;
    bool destroying_ = false;
};

// The class library's message record, as window procedures of controls get it.
struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
    WORD WParamLo() const { return LOWORD(uintptr_t(WParam)); }
    WORD WParamHi() const { return HIWORD(uintptr_t(WParam)); }
    WORD LParamLo() const { return LOWORD(uintptr_t(LParam)); }
    WORD LParamHi() const { return HIWORD(uintptr_t(LParam)); }
};

// Messages of the class library itself (component messages, and window
// messages reflected from the parent to the control they concern).
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_ACTIVATE = CM_BASE + 0;
constexpr UINT CM_DEACTIVATE = CM_BASE + 1;
constexpr UINT CM_ENABLEDCHANGED = CM_BASE + 12;
constexpr UINT CM_COLORCHANGED = CM_BASE + 13;
constexpr UINT CM_FONTCHANGED = CM_BASE + 14;
constexpr UINT CM_VISIBLECHANGED = CM_BASE + 16;
constexpr UINT CM_TEXTCHANGED = CM_BASE + 18;
constexpr UINT CM_MOUSEENTER = CM_BASE + 19;
constexpr UINT CM_MOUSELEAVE = CM_BASE + 20;
constexpr UINT CM_DIALOGKEY = CM_BASE + 22;
constexpr UINT CM_ENTER = CM_BASE + 24;
constexpr UINT CM_EXIT = CM_BASE + 25;
constexpr UINT CM_TABSTOPCHANGED = CM_BASE + 33;
constexpr UINT CM_CHANGED = CM_BASE + 55;
constexpr UINT CN_BASE = 0xBC00;
constexpr UINT CN_COMMAND = CN_BASE + WM_COMMAND;
constexpr UINT CN_DRAWITEM = CN_BASE + 0x002B;
constexpr UINT CN_HSCROLL = CN_BASE + WM_HSCROLL;
constexpr UINT CN_VSCROLL = CN_BASE + WM_VSCROLL;
constexpr UINT CN_NOTIFY = CN_BASE + 0x004E;  // WM_NOTIFY reflected to the control that sent it
// Control colours reflected to the control that asked (WM_CTLCOLOR...).
constexpr UINT CN_CTLCOLORMSGBOX = CN_BASE + WM_CTLCOLORMSGBOX;
constexpr UINT CN_CTLCOLOREDIT = CN_BASE + WM_CTLCOLOREDIT;
constexpr UINT CN_CTLCOLORLISTBOX = CN_BASE + WM_CTLCOLORLISTBOX;
constexpr UINT CN_CTLCOLORBTN = CN_BASE + WM_CTLCOLORBTN;
constexpr UINT CN_CTLCOLORDLG = CN_BASE + WM_CTLCOLORDLG;
constexpr UINT CN_CTLCOLORSCROLLBAR = CN_BASE + WM_CTLCOLORSCROLLBAR;
constexpr UINT CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC;
