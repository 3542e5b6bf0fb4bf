// The pictures of an image list for the controls that show them. Not for use
// outside client/platform.
#pragma once
#include "platform/windows/imagelist.h"

#include <QtGui/QImage>

namespace winimpl {

// Picture index of the list with its left-out pixels transparent; a null
// image for a list that is gone or an index outside it.
QImage ImageListPicture(HIMAGELIST list, int index);

}  // namespace winimpl
