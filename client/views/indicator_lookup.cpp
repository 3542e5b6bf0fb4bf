/*
 * Forwards placement queries to one installed function; null or empty names give -1.
 */
#include "indicator_lookup.h"

namespace {
IndicatorPlacementFn installed = nullptr;
}

void SetIndicatorLookup(IndicatorPlacementFn lookup) { installed = lookup; }

int IndicatorPlacement(const char* name) { return installed && name && *name ? installed(name) : -1; }
