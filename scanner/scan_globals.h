// The scanner's program-wide state beyond the panel handles.
#pragma once

extern int gvUser;  // role: 0 user, 1 agent, 2 designer
extern int gvLang;  // language: 0 English, 1 Traditional Chinese
