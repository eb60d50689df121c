// What the program's small windows share beyond Qt's own rules.
#pragma once

class QDialog;
class QWidget;

namespace quendal {

// A title and a close box, no minimize or maximize box: the frame of the program's small windows.
void UseDialogFrame(QDialog& dialog);

// Enter and Esc end nothing in `dialog`, whichever of its controls has the focus: only its
// buttons (and the close box) do. Called once its controls exist.
void KeepOpenOnEnterAndEscape(QDialog& dialog);

// The focus frame is drawn from the first show on, and after a click too, not only once Tab has
// been pressed. Called once its controls exist.
void ShowFocusFrameAlways(QWidget& window);

// `window` sized to what its layout asks, no larger than the free area of its screen (less what
// a window manager's frame takes).
void SizeWithinScreen(QWidget& window);

// `body` becomes all of `dialog`, in a scroll area that shows it whole where the screen has the
// room and scrolls where it has not; Tab scrolls the focused control into view.
void ScrollOnSmallScreens(QDialog& dialog, QWidget* body);

}  // namespace quendal
