// The kind classes of the drawn objects: each fixes its kind code and the
// numbers of anchors and computed points; all behaviour lives in TLine.
#pragma once
#include "line_object.h"

// InitKind takes the kind code, the number of anchors and the number of computed points. Here the
// points are two ends and the link slot that InitKind sets to -1.
class DrawDDLINE : public TLine {
public:
    DrawDDLINE() { InitKind(1, 2, 3); }
};
class DrawDOT_DOT : public TLine {
public:
    DrawDOT_DOT() { InitKind(2, 2, 3); }
};
// Three lines with two ends each.
class DrawPLINE : public TLine {
public:
    DrawPLINE() { InitKind(3, 2, 6); }
};
class DrawSINLINE : public TLine {
public:
    DrawSINLINE() { InitKind(4, 2, 0); }
};
class DrawGOLDLINE : public TLine {
public:
    DrawGOLDLINE() { InitKind(5, 2, 14); }
};
class DrawPERLINE : public TLine {
public:
    DrawPERLINE() { InitKind(6, 2, 10); }
};
class DrawARCLINE : public TLine {
public:
    DrawARCLINE() { InitKind(7, 2, 0); }
};
// One point for each corner, in ring order.
class DrawRECTANGLE : public TLine {
public:
    DrawRECTANGLE() { InitKind(8, 2, 4); }
};
// Nine rays with a start and an end each; drawing and layout index them in these pairs.
class DrawGUNSLINE : public TLine {
public:
    DrawGUNSLINE() { InitKind(9, 2, 18); }
};
// With a single anchor the first press already completes the object.
class DrawFABCYCLELINE : public TLine {
public:
    DrawFABCYCLELINE() { InitKind(10, 1, 0); }
};
class DrawCYCLELINE : public TLine {
public:
    DrawCYCLELINE() { InitKind(11, 2, 0); }
};
// Three rays, paired as for the nine-ray kind.
class DrawSRLINE : public TLine {
public:
    DrawSRLINE() { InitKind(12, 2, 6); }
};
class DrawLRZONE : public TLine {
public:
    DrawLRZONE() { InitKind(13, 2, 6); }
};
class DrawLRCHANNEL : public TLine {
public:
    DrawLRCHANNEL() { InitKind(14, 2, 9); }
};
// Its only press also opens the host's text editing, and the object is completed only if that
// succeeds.
class DrawTEXT : public TLine {
public:
    DrawTEXT() { InitKind(15, 1, 0); }
};
class DrawUPARROW : public TLine {
public:
    DrawUPARROW() { InitKind(16, 1, 0); }
};
class DrawDOWNARROW : public TLine {
public:
    DrawDOWNARROW() { InitKind(17, 1, 0); }
};
// Codes 20 to 23 must stay together, since IsMark tests them as a range.
class DrawTopLeftArrow : public TLine {
public:
    DrawTopLeftArrow() { InitKind(20, 1, 0); }
};
class DrawTopRightArrow : public TLine {
public:
    DrawTopRightArrow() { InitKind(21, 1, 0); }
};
class DrawBottomLeftArrow : public TLine {
public:
    DrawBottomLeftArrow() { InitKind(22, 1, 0); }
};
class DrawBottomRightArrow : public TLine {
public:
    DrawBottomRightArrow() { InitKind(23, 1, 0); }
};
// No computed points: this line and the next three kinds are drawn straight from their anchor.
class HorizontalLine : public TLine {
public:
    HorizontalLine() { InitKind(24, 1, 0); }
};
class VerticalLine : public TLine {
public:
    VerticalLine() { InitKind(25, 1, 0); }
};
class AngularBisectorUp : public TLine {
public:
    AngularBisectorUp() { InitKind(26, 1, 0); }
};
class AngularBisectorDown : public TLine {
public:
    AngularBisectorDown() { InitKind(27, 1, 0); }
};
// Code 28 is left out; CreateLineObject gives null for it.
class DrawCOMPLEXPERLINE : public TLine {
public:
    DrawCOMPLEXPERLINE() { InitKind(29, 2, 22); }
};
