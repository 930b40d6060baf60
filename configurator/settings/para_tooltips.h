// Tooltips of the parameter pages' setting controls and of red-framed rings, in the current language.
#pragma once

// Puts on every setting control of the parameter pages its register's report name and address,
// its unit and range, and why it is dimmed or framed red now. Called whenever any of these or the
// language may have changed.
void Para_tooltips_refresh(void);

// The tooltip of a ring that may be framed red (calibration page): the reason while it is red,
// nothing otherwise.
void Red_frame_tooltip(int index);
