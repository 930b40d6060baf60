// The link settings file follows the link: rewritten when the configurator moved the instrument to a new ID, baud rate or frame.
#pragma once

// After a single write of the device ID, baud-rate or data-format code: when the instrument
// answers an identification under the link now in use, rewrites "KT9M_COMs.dat" and its backup
// with it, so the next start (and the scanner) finds the instrument. Returns 1 when rewritten.
int Link_file_follow(void);
// Rewrites both files with the link in use now, without asking the instrument: for a caller that
// has just seen it answer there. Returns 1 when rewritten.
int Link_file_write_current(void);
