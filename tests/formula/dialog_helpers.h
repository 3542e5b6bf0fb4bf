// Acting inside a modal loop: a one-shot timer that runs a step once the
// dialog shows, and the form of a class among those open.
#pragma once
#include "later.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"

#include <functional>
#include <string>

namespace dialog_helpers {

using ::Later;

// The last form of that class made and not yet freed, or null.
template <class T>
T* OpenForm()
{
    for (int i = Screen->FormCount - 1; i >= 0; --i)
        if (auto* f = dynamic_cast<T*>(Screen->GetForm(i))) return f;
    return nullptr;
}

inline std::string Text(const AnsiString& s) { return std::string(s.c_str()); }

}  // namespace dialog_helpers
