// The flat-frame family: the class library's edits and lists with the
// sunken border replaced by a thin frame of the toolkit's frame colour, and
// the few events or input filters some members add.
#pragma once
#include "uitoolkit/xpcombo.h"

// Frames drawn after the standard non-client painting: the window rectangle
// framed in the frame colour; the edits' two-ring frame adds a ring of the
// control's own colour inside it.
void DrawStaticEdgeFrame(HWND hwnd);
void DrawTwoRingFrame(HWND hwnd, COLORREF inner);

class TXPEdit : public TEdit {
public:
    explicit TXPEdit(TComponent* owner) : TEdit(owner) {}
    void WndProc(TMessage& message) override;
};

// An edit for prices: digits, backspace, one '.', and '-' only typed at the
// very start with nothing selected. Other characters, control characters
// (copy, cut, paste, Enter, Escape) among them, are swallowed.
class TXPPriceEdit : public TEdit {
public:
    explicit TXPPriceEdit(TComponent* owner) : TEdit(owner) {}
    void WndProc(TMessage& message) override;
    // Whether the character may reach the edit now.
    bool Accepts(unsigned char c);
};

class TXPMemo : public TMemo {
public:
    explicit TXPMemo(TComponent* owner) : TMemo(owner) {}
    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
};

typedef std::function<void(TObject* Sender, UINT uSBCode, UINT uPos)> TXPListBoxScrollEvent;
typedef std::function<void(TObject* Sender, HDC hDC, int Index, const TRect& Rect, TOwnerDrawState State)>
    TXPDrawItem2Event;

class TXPListBox : public TListBox {
public:
    explicit TXPListBox(TComponent* owner) : TListBox(owner) {}
    void WndProc(TMessage& message) override;
    TXPListBoxScrollEvent OnHScroll;
    TXPListBoxScrollEvent OnVScroll;
    // Owner-drawn items on the raw device context; while assigned (and the
    // style is owner-drawn) OnDrawItem does not fire.
    TXPDrawItem2Event OnDrawItem2;

protected:
    void CreateParams(TCreateParams& params) override;
};

typedef std::function<void(TObject* Sender, HDC hDC, RECT* pRect)> TVemoScrollBarDrawEvent;

// A scroll bar whose owner may paint its whole face.
class TVemoScrollBar : public TScrollBar {
public:
    explicit TVemoScrollBar(TComponent* owner) : TScrollBar(owner) {}
    void WndProc(TMessage& message) override;
    TVemoScrollBarDrawEvent OnDraw;

protected:
    void OnCreate() {}
    void OnPaint(HDC dc);
};

// A date field: a framed plain edit that takes digits and turns the usual
// date separators into '-'. It holds no date value of its own.
class TXPDateTimePicker : public TCustomControl {
public:
    static constexpr int kEditId = 1001;
    explicit TXPDateTimePicker(TComponent* owner);
    ~TXPDateTimePicker() override;
    void WndProc(TMessage& message) override;
    HWND EditWindow() const { return edit_; }
    static LRESULT EditProcNew(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;

private:
    void DestroyEdit();
    HWND edit_ = nullptr;
    WNDPROC editProc_ = nullptr;
    HFONT editFont_ = nullptr;
};
