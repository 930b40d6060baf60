// Read all and write all take seconds: their start dims what starts instrument operations, their end drops stale input.
#pragma once

// Dims the buttons, the monitor toggle and the tab pages, and marks the long operation to the
// run-time, so clicks and keys given meanwhile are dropped rather than run afterwards.
void Long_operation_begin(void);
// Puts every dimmed control back as it was and ends the long operation.
void Long_operation_end(void);
// The control that holds the main panel's pages, dimmed with the buttons: the shell names it when
// it loads the panel. Until then only the buttons and the toggle are dimmed.
void Long_operation_pages(int control);
