// A trade panel on a form of its own, for tests that run the panel's reset
// or settings reads.
#pragma once
#include "trading/trade_panel.h"

#include "vcl/forms.h"
#include "vcl/make_control.h"

struct PanelHost {
    PanelHost()
        : form(NewForm<TForm>(nullptr)), panel(form, form, MakeControl<TPanel>(form, "PanelQuickDeal", 0, 0, 600, 28))
    {
    }
    ~PanelHost() { delete form; }
    PanelHost(const PanelHost&) = delete;
    PanelHost& operator=(const PanelHost&) = delete;
    TForm* form;
    TTradePanel panel;
};

// The before-login reset, as the main window's creation runs it.
inline void ResetTradeLogin()
{
    PanelHost host;
    host.panel.LoadTradeSettings(0);
}
