// Reading every parameter into the pages, with the read-all report.
#pragma once

#define READ_ALL_REPORT "R_all_paras.txt"

// 1 when every block was read and placed (and the report written when it could be), 0 at the
// first failed read.
int Read_all_Paras(void);
