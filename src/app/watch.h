// Live reload (travek --watch): every file the demo read, and every folder the script walk
// went through, is looked at a few times a second. When one changed, and has stayed the same
// for one more look (a file caught while an editor writes it is read whole), the demo is read
// and loaded again and goes on at the same second, with the same keys, playback state and
// flown camera; pictures and models whose files did not change are not read again. A demo
// that fails to load leaves the last good one playing, with the error over the picture and in
// stderr.txt until a save that loads. The demo's folder is watched by its path: deleted, it is
// waited for; made anew there, it is moved into, the logs start again in it and the demo is
// read from it. In app/, at the top, beside start-up.
#pragma once
#include <string>

void watch_startNoting();    // before the scripts are first read: note every file read from now on
void watch_begin();          // after the loading pass: stamp what was read, look before every frame
void watch_poll();           // a look at the files when one is due, and a reload when they changed and settled
bool watch_reload();         // read and load the demo again now; false when it failed (the old one plays on)
void watch_end();            // stop looking; forget the files
// After a start that failed: waits, looking at the files that start read (or the demo read,
// when it stopped while playing), until one changes and settles (true) or a stop signal
// comes (false). Needs no window.
bool watch_waitForChange();
