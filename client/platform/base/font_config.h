// The system's font configuration, read ahead of the first text.
#pragma once

// Starts reading the font configuration (its files and the font caches) on a
// thread of its own, while the program does other start-up work; the first
// font then finds it read. It is read once per process, by whichever asks
// first, so the fonts chosen are the same either way. Later calls do nothing.
void ReadFontConfigurationAhead();

// Returns once a read-ahead under way has ended (at once when none was
// started). Called before the first font is made: the library would read the
// whole configuration again instead of waiting for the read-ahead.
void AwaitFontConfiguration();
