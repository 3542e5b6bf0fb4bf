/*
 * Defines the two process-wide modal dialog flags, both clear at start-up.
 */
#include "modal_flags.h"

bool ModalDialogOpen = false;
bool ModalDialogShowing = false;
