// The interval statistics of a K-line chart: ten figures over a range of
// its bars (first and last, highest and lowest price, volume, amount or
// open-interest change, weighted average, change, amplitude, turnover), with
// up-down buttons that move either end of the range bar by bar. While it is
// open the chart marks the range it reports.
#pragma once
#include "foundation/packtime.h"
#include "marketdata/market_files.h"
#include "marketdata/stkptr.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"

#include <cstdint>

class TTechForm;
class TXPEdit;
class TXPPriceEdit;

class TZoneStatDlg : public TForm {
public:
    // start and end are in the selected reference time zone; the chart
    // window gets the marks; timeAxis, bars and barCount are the chart's and
    // stay unchanged while the dialog is open.
    TZoneStatDlg(TComponent* owner, HWND chart, const STKPTR& stock, int32_t agentKind, const PACKTIME* timeAxis,
                 const BARDATA* bars, PACKTIME start, PACKTIME end, const uint32_t* barCount);
    ~TZoneStatDlg() override;

    // Finds the bars of the range and shows the figures.
    void Recalculate();
    // The up-down buttons: up (btNext) moves the end later, down earlier;
    // the control's own position never changes.
    void XPUpDown1ChangingEx(TObject* sender, bool& allowChange, int newValue, TUDBtnType direction);
    void XPUpDown2ChangingEx(TObject* sender, bool& allowChange, int newValue, TUDBtnType direction);
    // The dialog that is open, or null (at most one at a time).
    static TZoneStatDlg* Current();

    TLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10, *Label11,
        *Label12, *Label13, *Label14;
    TXPEdit *XPEdit1, *XPEdit2;
    TUpDown *XPUpDown1, *XPUpDown2;
    TXPPriceEdit* XPPriceEdits[10];  // XPPriceEdit1 .. XPPriceEdit10
    TButton* Button1;                // "关闭"

    HWND chart;
    STKPTR stock;
    int32_t agentKind;
    PACKTIME startTime, endTime;
    int32_t startBar, endBar;
    PACKTIME foundStart, foundEnd;
    const PACKTIME* timeAxis;
    const BARDATA* bars;
    const uint32_t* barCount;

private:
    // A bar's time in the reference time zone.
    PACKTIME ReferTime(int32_t bar) const;
    PACKTIME ToRefer(PACKTIME marketTime) const;
    PACKTIME ToMarket(PACKTIME referTime) const;
    void ShowFigures();
};

// The chart's interval statistics from start to end (reference time zone),
// modal with the dialog flags set; afterwards the chart's range marks are
// cleared and it is drawn again. False when a dialog is open already or the
// chart has no bars.
bool RunZoneStatDlg(TTechForm* chart, PACKTIME start, PACKTIME end);
