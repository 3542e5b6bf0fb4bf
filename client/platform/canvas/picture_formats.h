// Which picture formats the conversion of ConvertBitmap (gdi.h) writes.
#pragma once
#include "platform/base/wintypes.h"

// Whether ConvertBitmap writes the format of an extension (".gif").
BOOL CanConvertBitmapTo(LPCSTR extension);
