// The small window that stands while a mail goes out or a connection is tested: the windows
// keep painting, and ｷｬﾝｾﾙ stops the work.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace quendal {

// Runs `work` on a worker thread behind a modal window over `owner` showing `text`, and
// returns once `work` has returned. ｷｬﾝｾﾙ calls `cancel` on this thread; the window then
// waits for `work` to end, which `cancel` must bring about promptly. True when ｷｬﾝｾﾙ was
// pressed.
bool RunWithProgress(QWidget* owner, const QString& title, const QString& text,
                     const std::function<void()>& work, const std::function<void()>& cancel);

}  // namespace quendal
