// Check boxes and radio buttons whose box shows while unticked, on any theme: some dark themes
// draw an empty indicator barely apart from the window behind it.
#pragma once

namespace quendal {

// Wraps the application's style so that every indicator gets an edge at least 3:1 against the
// window (the theme's text colour where its own mid tone is too faint). After QApplication.
void UseVisibleIndicators();

}  // namespace quendal
