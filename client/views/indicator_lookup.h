// The indicator library as the views ask it: whether an indicator of that
// name exists (without regard to case) and where it is placed. The formula
// engine installs its lookup at start-up; until then no indicator is known.
#pragma once

// Placement bits of an indicator (its flags & 3).
constexpr int INDICATOR_SUBCHART = 0;
constexpr int INDICATOR_OVERLAY = 1;
constexpr int INDICATOR_MAINCHART = 2;

using IndicatorPlacementFn = int (*)(const char* name);

// Installs the lookup: it answers the placement bits, or -1 for a name the
// library does not know. Null: none installed.
void SetIndicatorLookup(IndicatorPlacementFn lookup);
// The placement bits of the named indicator, -1 when unknown.
int IndicatorPlacement(const char* name);
