// TXPStringGrid: a flat string grid with silver lines and a thin #7F9DB9
// frame; its cells are painted here (texts left-aligned and vertically
// centred, the current cell or row in the highlight colour), so it never
// raises OnDrawCell. The in-place editor still opens when editing is on.
#pragma once
#include "vcl/vcl.h"

class TXPStringGrid : public TStringGrid {
public:
    explicit TXPStringGrid(TComponent* owner) : TStringGrid(owner) {}
    void WndProc(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    virtual void OnPaint(HDC dc);
};
