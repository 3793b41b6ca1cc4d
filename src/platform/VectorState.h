#pragma once
// The upper halves of the 256- and 512-bit vector registers. Code that uses
// them and returns without clearing them (the painting of the GUI libraries
// does) leaves them dirty, and from then on every SSE instruction of this
// program, which is built for every x86-64 processor, waits on them: parsing,
// importing and the geodesy ran up to several times slower inside the GUI
// process than in a plain one. The heavy paths call this on entry.
namespace platform {

// Clears the upper halves (vzeroupper) on a processor that has them; nothing
// elsewhere. A few cycles.
void CleanVectorState();

} // namespace platform
