// A trade panel on a panel of a window of its own, as the main window holds
// it: docked at the bottom below its splitter, with a host that records what
// the panel asks of the main window through its hooks and counts its
// subscription requests.
#pragma once
#include "trading/trade_panel.h"

#include "platform/windows/winmsg.h"
#include "uitoolkit/ownerdrawpanel.h"
#include "vcl/forms.h"
#include "vcl/make_control.h"

#include <memory>
#include <string>
#include <vector>

// What the panel asked of the main window.
struct RecordingHost {
    std::vector<std::string> toggles;  // the accounts the hides named
    std::string title = "澄岚智析";
    std::vector<std::string> titles;  // titles set
};

struct PanelFrame {
    explicit PanelFrame(int width = 1000, int height = 700)
    {
        form = NewForm<TForm>(nullptr);
        form->ClientWidth = width;
        form->ClientHeight = height;
        panel7 = MakeControl<TOwnerDrawPanel>(form, "Panel7", 0, height - 300, width, 300);
        panel7->Align = alBottom;
        splitter = MakeControl<TSplitter>(form, "Splitter2", 0, height - 303, width, 3);
        splitter->Align = alBottom;
        splitter->MinSize = 218;
        // The quick-deal bar across the window's top, beside the panel as
        // the main window gives it.
        quickDeal = MakeControl<TPanel>(form, "PanelQuickDeal", 0, 0, width, 28);
        quickDeal->Align = alTop;
        panel = std::make_unique<TTradePanel>(form, panel7, quickDeal);
        panel->Splitter2 = splitter;
        panel->EventWindow = form->GetHandle();
        TradeEventHooks& h = panel->Hooks;
        h.panelShown = [this] { return bool(panel7->Visible); };
        h.togglePanel = [this] {
            host.toggles.push_back("");
            panel7->Visible = !panel7->Visible;
        };
        h.hidePanelFor = [this](const char* account) {
            host.toggles.push_back(account);
            panel7->Visible = false;
        };
        h.title = [this] { return host.title; };
        h.setTitle = [this](const char* t) { host.titles.push_back(t); };
        form->Show();
        Drain();
    }
    ~PanelFrame()
    {
        panel.reset();
        delete form;
    }
    PanelFrame(const PanelFrame&) = delete;
    PanelFrame& operator=(const PanelFrame&) = delete;

    // Takes the queued subscription requests; their number.
    int Drain(UINT msg = WM_USER + 1602)
    {
        int n = 0;
        MSG m;
        while (PeekMessageA(&m, form->GetHandle(), msg, msg, PM_REMOVE)) ++n;
        return n;
    }

    TForm* form = nullptr;
    TOwnerDrawPanel* panel7 = nullptr;
    TSplitter* splitter = nullptr;
    TPanel* quickDeal = nullptr;
    RecordingHost host;
    std::unique_ptr<TTradePanel> panel;
};
