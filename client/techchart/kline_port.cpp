// The main window's analysis menu on a K-line chart: what it shows of the
// chart, and its items, each the chart's own command as the chart's menu
// runs it.
#include "tech_form.h"

#include "formula/formula_helpers.h"

KLineChartPort::AnalysisState TTechForm::GetAnalysisState() const
{
    AnalysisState s;
    s.spread = IsSpread();
    s.overlaid = overlays && !s.spread;
    s.overlayRelative = !overlays || overlays->mode == 1;
    s.priceScale = P1->Checked ? 1 : L1->Checked ? 2 : 0;
    s.inverted = N37->Checked;
    s.subChartsInverted = g_ReverseSub;
    return s;
}

void TTechForm::SetOverlayAxis(int32_t tag) { R1Click(tag == 1 ? R2 : R1); }

void TTechForm::SetPriceScale(int32_t tag) { V1Click(tag == 1 ? P1 : tag == 2 ? L1 : V1); }

void TTechForm::ToggleSubChartInversion() { N39Click(N39); }

void TTechForm::ShowIntervalStatistics() { NZoneStatClick(NZoneStat); }

void TTechForm::EditIndicatorParameters() { N3Click(nullptr); }

void TTechForm::EditReferenceLines() { R3Click(nullptr); }
