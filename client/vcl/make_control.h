// Placing a control on a form built in code: the control, its name, parent
// and bounds, and for captioned controls the caption.
#pragma once
#include "vcl/controls.h"

template <class T>
T* MakeControl(TWinControl* parent, const char* name, int x, int y, int w, int h)
{
    T* c = new T(parent);
    c->Name = name;
    c->Parent = parent;
    c->SetBounds(x, y, w, h);
    return c;
}

template <class T>
T* MakeControl(TWinControl* parent, const char* name, int x, int y, int w, int h, const char* caption)
{
    T* c = MakeControl<T>(parent, name, x, y, w, h);
    if (caption) c->Caption = caption;
    return c;
}
