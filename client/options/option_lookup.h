// The option calculator as the answer of the views' option columns, chart
// panels and short names (the views may not call this subsystem).
#pragma once

// Installs it through SetOptionMeasureLookup; the login does, with the
// other seams of the views.
void InstallOptionMeasures();
