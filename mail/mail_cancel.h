// The cancel of one mail call, safe to set from any thread or a signal handler.
#pragma once

#include <atomic>

namespace quendal {

// Set from any thread to stop a Send or TestMailConnection in progress. One per call: once
// cancelled it stays cancelled, and a call given a cancelled one ends at once.
class MailCancel {
  public:
    MailCancel();
    ~MailCancel();
    MailCancel(const MailCancel&) = delete;
    MailCancel& operator=(const MailCancel&) = delete;

    void Cancel() noexcept;  // async-signal-safe
    bool IsCancelled() const noexcept { return cancelled_.load(); }
    // Becomes readable once cancelled; for the delivery's wait. -1 if none could be made (then
    // the delivery looks at IsCancelled() instead, at least every 50 ms).
    int WaitHandle() const noexcept { return readFd_; }

  private:
    std::atomic<bool> cancelled_{false};
    int readFd_ = -1;
    int writeFd_ = -1;
};

}  // namespace quendal
