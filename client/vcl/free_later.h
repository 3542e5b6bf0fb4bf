// Freeing a control whose own handler may still be running.
#pragma once

class TControl;

// Frees the control once the message dispatch under way has returned (at
// once when none is): a handler may so close or replace the control whose
// message it is handling, and the code after it still finds the control
// whole. A waiting control freed otherwise in between (by its owner) is
// simply taken off the list. A form's Release ends here as well.
void FreeAfterDispatch(TControl* control);
