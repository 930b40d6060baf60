// The link settings file follows the link: rewritten when the configurator moved the instrument to a new ID, baud rate or frame.
#pragma once

// After a single write of the device ID, baud-rate or data-format code: when the instrument
// answers an identification under the link now in use, rewrites "KT9M_COMs.dat" and its backup
// with it, so the next start (and the scanner) finds the instrument. Returns 1 when rewritten.
int Link_file_follow(void);
