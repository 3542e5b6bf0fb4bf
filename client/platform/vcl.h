// The class library in one include.
#pragma once
#include "vcl_controls.h"
#include "vcl_core.h"
#include "vcl_extctrls.h"
#include "vcl_forms.h"
#include "vcl_graphics.h"
#include "vcl_grids.h"
#include "vcl_stdctrls.h"
#include "vcl_strings.h"
#include "vcl_tabs.h"
