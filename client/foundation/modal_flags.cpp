#include "modal_flags.h"

bool ModalDialogOpen = false;
