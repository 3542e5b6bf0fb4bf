// The system's font configuration, read ahead of the first text.
#pragma once

// Starts reading the font configuration (its files and the font caches) on a
// thread of its own, while the program does other start-up work; the first
// font then finds it read. It is read once per process, by whichever asks
// first, so the fonts chosen are the same either way. Later calls do nothing.
void ReadFontConfigurationAhead();
