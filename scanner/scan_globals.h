// The scanner's program-wide state beyond the panel handles; every value starts at 0.
#pragma once

extern int gvUser;        // role: 0 user, 1 agent, 2 designer
extern int gvLang;        // language: 0 English, 1 Traditional Chinese
extern int gvID;          // device ID of the identification read
extern int gvCOM;         // number n of the port COMn in use
extern int gvComstat[5];  // port, baud-rate index, frame-format index, data bits, stop bits
extern int gvBaud_idx;    // baud-rate index the search tries
extern int gvRTU;         // frame-format index the search tries
extern int gvHW;          // hardware code read from the instrument
extern int gvFW;          // firmware version read from the instrument
