// Custom drawing of the class library's common controls: the stages a
// control goes through while it paints and the state of an item being
// drawn, shared by the tool bar and the list views.
#pragma once
#include "vcl/core.h"

enum TCustomDrawTarget { dtControl, dtItem, dtSubItem };
enum TCustomDrawStage { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };

// The item state is the list views' (comctrls.h) where they are built in.
#if __has_include("vcl/comctrls.h")
#include "vcl/comctrls.h"
#else
enum TCustomDrawStateItem { cdsSelected, cdsGrayed, cdsDisabled, cdsChecked, cdsFocused, cdsDefault, cdsHot,
                            cdsMarked, cdsIndeterminate };
typedef Set<TCustomDrawStateItem> TCustomDrawState;
#endif
