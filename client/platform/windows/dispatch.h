// Work left for when the message being handled is done.
#pragma once
#include <functional>

// Runs the task once the outermost message dispatch under way (a posted,
// sent or input message being handled by its window procedure) has
// returned; at once when none is under way. A handler can so hand over the
// object whose handler is running (a view replaced by its own key or click)
// without freeing it under its own feet. Tasks run in the order given; one
// given while they run (outside any dispatch) runs at once. User-interface
// thread only.
void RunAfterDispatch(std::function<void()> task);
