// The class library in one include.
#pragma once
#include "vcl/checklst.h"
#include "vcl/comctrls.h"
#include "vcl/controls.h"
#include "vcl/core.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/graphics.h"
#include "vcl/grids.h"
#include "vcl/menus.h"
#include "vcl/stdctrls.h"
#include "vcl/strings.h"
#include "vcl/tabs.h"
