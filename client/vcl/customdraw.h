// Custom drawing of the class library's common controls: the stages a
// control goes through while it paints. The state of an item being drawn
// (TCustomDrawState) is the list views' own, shared by the tool bar.
#pragma once
#include "vcl/comctrls.h"
#include "vcl/core.h"

enum TCustomDrawTarget { dtControl, dtItem, dtSubItem };
enum TCustomDrawStage { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };
