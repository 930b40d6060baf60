// The configurator's program-wide state beyond the panel handles.
//
// The base room (base/): what every room uses. The program-wide state, texts in both languages,
// the role gate, and the calibration page's control IDs (the shell and the settings address
// that page too). It may use common/ and platform/ only.
#pragma once

extern int gvUser;         // role: 0 user, 1 agent, 2 designer
extern int gvLang;         // language: 0 English, 1 Traditional Chinese
extern int gvCOM;          // port number n of COMn in use
extern int gvID;           // device ID of the instrument
extern int gvHW;           // hardware code read from the instrument
extern int gvFW;           // firmware version read from the instrument
extern int gvlog_On;       // PV recording on
extern int gvlog_ADC_On;   // ADC-count recording on
extern int gvT_paras_Act;  // parameter action staged for the parameter timer, 0 none
extern int gvS_Para_addr;  // register of a staged single write
extern int gvS_Para_data;  // value of a staged single write
extern int gvBaud;         // baud-rate code last written to the instrument (ring position)
extern int gvRTU;          // data-format code last written to the instrument (ring position)
