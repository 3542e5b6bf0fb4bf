// What the views and the information-server replies ask of the rooms above
// them, installed by the main window at login: the indicator library, the
// option measures and the views that asked for rankings.
#pragma once

// Installs the lookups; a repeated call installs the same ones again.
void InstallLoginSeams();
