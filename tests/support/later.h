// Runs a function once, ms milliseconds on, on the next turn of whatever
// message loop is running then (a modal dialog's included): how a test
// answers a dialog its own call shows.
#pragma once
#include "vcl/extctrls.h"

#include <functional>
#include <utility>

class Later {
public:
    explicit Later(std::function<void()> fn, int ms = 10) : timer(nullptr), fn(std::move(fn))
    {
        timer.Interval = ms;
        timer.OnTimer = [this](TObject*) {
            timer.Enabled = false;
            this->fn();
        };
    }

private:
    TTimer timer;
    std::function<void()> fn;
};
