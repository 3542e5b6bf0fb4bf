// The hook through which pop-up menus are painted in the program's skin.
#pragma once

// Installs the hook for the calling (user-interface) thread; returns 1.
int InstallSkinMenuHook();
void RemoveSkinMenuHook();
