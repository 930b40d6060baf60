// The link as it stands: shown in the window title and the status line, looking lost when it is, reopened when its device returns.
//
// The link room (link/): the line to the instrument. The link settings file and how it follows
// the link, opening the port, identification, the link status, and the reason behind the last
// failure. It may use base/.
#pragma once

// The window title and the link status line: port and device path, baud rate and frame, device
// ID, model and firmware ("KT9M V05") and the role; another hardware code in red ("not a KT9M:
// 0x62"). A network port names its address and what its server or gateway must be set to, and,
// in red while its connection is down, why and that it is being reconnected. Called whenever
// one of them may have changed.
void Link_show(void);

// Before port n is opened: for a network address, "Connecting to 10.0.0.5:4001..." on the link
// status line, painted at once, as the connect may take its whole time-out. Nothing for a device.
void Link_show_connecting(int port);

// When the port's device went away (hang-up, adapter pulled out), opens the port number again
// with the same settings, its device looked up anew in Com_Map.txt and the usual numbering;
// until that succeeds it is tried at every call. Called before every timer tick or action that
// talks to the instrument, so the first one after the device returns already reaches it.
void Link_reopen_if_gone(void);

// The monitor's "Read Error": the status text with the reason and the time of the last good
// reading, the PV texts and alarm LEDs dimmed.
void Link_show_read_error(const char* errorText, const char* reason);
// A good reading: its time is kept, and a lost look is undone (PVs above the channel count stay
// dimmed).
void Link_good_reading(void);
// Undoes the lost look without counting a reading (the monitor switched off).
void Link_clear_lost_look(void);
// The PV displays of channels above the count dimmed, the others not (the channel count changed,
// or a lost look is undone).
void CH_NO_PV_dimmed(int count);
