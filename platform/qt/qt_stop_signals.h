// The stop signals (SIGTERM, SIGINT, SIGHUP) watched by the Qt loop.
#pragma once

namespace ui::qtview {
// Catches the stop signals and watches for them in the Qt loop: one ends the loop, and every
// popup still open closes unanswered. Called once the application exists; calling again is a no-op.
void WatchStopSignals();
}  // namespace ui::qtview
