// The class library's speed button: a button that paints itself with a
// glyph, may stay down, and never takes the keyboard focus.
//
// Buttons of one parent with the same non-zero GroupIndex form a group: at
// most one of them is down, and pressing one puts the others up. A click on
// a button that is down puts it up only when the group AllowAllUp; a button
// of group 0 never stays down.
#pragma once
#include "vcl/controls.h"
#include "vcl/graphics.h"

#include <memory>

class TSpeedButton : public TGraphicControl {
public:
    explicit TSpeedButton(TComponent* owner);
    ~TSpeedButton() override;

    TBitmap* GetGlyph() const { return glyph_.get(); }
    // Copies the picture; its bottom-left pixel is the transparent colour.
    void SetGlyph(TBitmap* glyph);
    bool GetFlat() const { return flat_; }
    void SetFlat(bool f);
    int GetGroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int g);
    bool GetAllowAllUp() const { return allowAllUp_; }
    // Applies to the whole group, as the group shares it.
    void SetAllowAllUp(bool a);
    bool GetDown() const { return down_; }
    // Down puts the group's other buttons up; going up is refused while the
    // group does not allow all up. Group 0: always up.
    void SetDown(bool d);
    // Whether the pointer is over the button (a flat button shows its frame).
    bool MouseInControl() const { return mouseInside_; }

    // A click of the user: a grouped button changes its Down state as the
    // group allows, then OnClick.
    void Click() override;
    void WndProc(TMessage& message) override;

    Property<TSpeedButton, TBitmap*, &TSpeedButton::GetGlyph, &TSpeedButton::SetGlyph> Glyph{this};
    Property<TSpeedButton, bool, &TSpeedButton::GetFlat, &TSpeedButton::SetFlat> Flat{this};
    Property<TSpeedButton, int, &TSpeedButton::GetGroupIndex, &TSpeedButton::SetGroupIndex> GroupIndex{this};
    Property<TSpeedButton, bool, &TSpeedButton::GetAllowAllUp, &TSpeedButton::SetAllowAllUp> AllowAllUp{this};
    Property<TSpeedButton, bool, &TSpeedButton::GetDown, &TSpeedButton::SetDown> Down{this};

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    // The other buttons of the same group under the same parent.
    template <class F>
    void ForGroup(F f) const;
    std::unique_ptr<TBitmap> glyph_;
    bool flat_ = false;
    int groupIndex_ = 0;
    bool allowAllUp_ = false;
    bool down_ = false;
    bool pressed_ = false;  // held with the left button
};
