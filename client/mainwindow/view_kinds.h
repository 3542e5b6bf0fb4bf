// The views the page window can make, by view kind: each room of views
// registers its own makers here, once, before the first page opens.
#pragma once

void InstallViewKinds();
