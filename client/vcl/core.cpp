// Components, shift states and system colours of the class library.
#include "vcl/core.h"
#include "platform/base/gbk.h"
#include "platform/windows/keys.h"

#include <algorithm>

// Joins the owner's list at the end, so that list keeps creation order. A null owner leaves the
// component unregistered, and its creator must delete it.
TComponent::TComponent(TComponent* owner) : owner_(owner)
{
    if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    // Set before anything is freed, so Destroying() is already true in notifications that arrive
    // during teardown.
    destroying_ = true;
    // Owned components go in reverse order of creation.
    while (!components_.empty()) {
        TComponent* c = components_.back();
        components_.pop_back();
        // Clearing the owner keeps the child's destructor from searching this list again and
        // notifying an object half torn down.
        c->owner_ = nullptr;
        delete c;
    }
    // Walks a copy because a Notification override may change the set. The back link goes first,
    // so the peer no longer holds this pointer when it is told.
    for (TComponent* c : std::set<TComponent*>(notified_)) {
        c->notified_.erase(this);
        c->Notification(this, opRemove);
    }
    if (owner_) {
        auto& v = owner_->components_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        owner_->Notification(this, opRemove);
    }
}

// Searches direct children only, not their children; with duplicate names the earliest created
// wins.
TComponent* TComponent::FindComponent(const AnsiString& name) const
{
    for (TComponent* c : components_)
        if (GbkEqualNoCase(c->name_, name)) return c;
    return nullptr;
}

void TComponent::FreeNotification(TComponent* c)
{
    if (!c || c == this) return;
    notified_.insert(c);
    // The link is stored on both sides, so whichever component dies first tells the other and
    // removes itself there.
    c->notified_.insert(this);
}

void TComponent::RemoveFreeNotification(TComponent* c)
{
    if (!c) return;
    notified_.erase(c);
    c->notified_.erase(this);
}

void TComponent::Notification(TComponent*, TOperation) {}

TShiftState KeysToShiftState(WPARAM k)
{
    TShiftState s;
    if (k & MK_SHIFT) s << ssShift;
    if (k & MK_CONTROL) s << ssCtrl;
    if (k & MK_LBUTTON) s << ssLeft;
    if (k & MK_RBUTTON) s << ssRight;
    if (k & MK_MBUTTON) s << ssMiddle;
    // Mouse key flags have no bit for Alt, so it is read from the keyboard; a negative result
    // means the key is down.
    if (GetKeyState(VK_MENU) < 0) s << ssAlt;
    return s;
}

TShiftState KeyboardShiftState()
{
    TShiftState s;
    if (GetKeyState(VK_SHIFT) < 0) s << ssShift;
    if (GetKeyState(VK_CONTROL) < 0) s << ssCtrl;
    if (GetKeyState(VK_MENU) < 0) s << ssAlt;
    return s;
}

COLORREF ColorToRGB(TColor c)
{
    // Non-negative values keep their low 24 bits, so clNone gives white and clDefault black.
    if (c >= 0) return COLORREF(c) & 0xFFFFFF;
    // The low byte is the index: clBtnFace, 0x8000000F, selects case 0x0F.
    switch (uint32_t(c) & 0xFF) {
    case 0x00: return RGB(200, 200, 200);  // scroll bar
    case 0x01: return RGB(0, 128, 128);    // desktop
    case 0x02: return RGB(10, 36, 106);    // active caption
    case 0x05: return RGB(255, 255, 255);  // window
    case 0x06: return RGB(0, 0, 0);        // window frame
    case 0x08: return RGB(0, 0, 0);        // window text
    case 0x0D: return RGB(10, 36, 106);    // highlight
    case 0x0E: return RGB(255, 255, 255);  // highlight text
    case 0x0F: return RGB(212, 208, 200);  // button face
    case 0x10: return RGB(128, 128, 128);  // button shadow
    case 0x11: return RGB(128, 128, 128);  // grey text
    case 0x12: return RGB(0, 0, 0);        // button text
    case 0x14: return RGB(255, 255, 255);  // button highlight
    case 0x15: return RGB(64, 64, 64);     // 3-D dark shadow
    case 0x16: return RGB(212, 208, 200);  // 3-D light
    case 0x17: return RGB(0, 0, 0);        // tool-tip text
    case 0x18: return RGB(255, 255, 225);  // tool-tip ground
    default: return RGB(212, 208, 200);
    }
}
