// The screen capture dialog: freezes the primary screen, covers it with that
// picture, lets the user draw a frame and adjust its edges with the mouse,
// and on a double-click saves the inside of the frame as PNG, JPEG, BMP (or
// GIF where a writer exists).
#pragma once
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"

#include <cstdint>
#include <memory>
#include <string>

// The BMP file of a picture: pixels top-down rows of width values
// 0x00RRGGBB, written bottom-up at bits 1, 4, 8 (with a colour table of
// 2^bits entries) or 24. Empty for another depth or an empty picture.
std::string EncodeBmp(const uint32_t* pixels, int width, int height, int bits);
// The saved depth for a display of the given bits per pixel times planes.
int CaptureDepth(int displayBits);

class TCaptureDlg : public TForm {
public:
    // screen, when given, is frozen in place of the screen's picture and
    // displayBits, when not 0, taken in place of the display's depth.
    explicit TCaptureDlg(TComponent* owner, const TBitmap* screen = nullptr, int displayBits = 0);
    ~TCaptureDlg() override;

    void GrabScreen();
    void DrawRubberBand();
    void NormalizeFrame();
    void HitTestFrame(int x, int y);
    void FormCreate(TObject* sender);
    void FormPaint(TObject* sender);
    void FormMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void FormMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void FormMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void FormDblClick(TObject* sender);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);

    // The frame: left, top, right, bottom (valid while FrameDrawn()).
    bool FrameDrawn() const { return frameDrawn_ != 0; }
    TRect Frame() const { return TRect(anchorX_, anchorY_, right_, bottom_); }
    int Edge() const { return edge_; }
    bool PanelAtBottomRight() const { return panelAtBottomRight_ != 0; }

    TPanel* statPanel;
    TLabel *Label1, *Label4, *Label3, *pX, *Label5, *pY;
    TButton *btnOK, *btnCancel;

protected:
    void WndProc(TMessage& message) override;

private:
    void Outline(int left, int top, int right, int bottom);
    void PlacePanel(bool bottomRight);
    void Save();
    std::unique_ptr<TBitmap> screen_;
    const TBitmap* injected_;
    int displayBits_;
    int panelAtBottomRight_ = 0;
    int anchorX_ = 0, anchorY_ = 0, right_ = 0, bottom_ = 0, currentX_ = 0, currentY_ = 0;
    int frameDrawn_ = 0;
    uint8_t edge_ = 0;
};
