// Answers the program's next window in the person's place, through RunDialog's seam.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <functional>
#include <utility>

#include "ui/desktop_prompts.h"

namespace quendal::testing {

// The next window of class T run is handed to `answer`; windows of other classes run as they
// would until it comes.
template <class T = QDialog>
void AnswerNext(std::function<void(T&)> answer) {
    AnswerNextDialog(T::staticMetaObject, [answer = std::move(answer)](QDialog& dialog) {
        answer(static_cast<T&>(dialog));
    });
}

// Every answer given was taken; none is left for the next test.
inline void ExpectDialogsAnswered() {
    EXPECT_EQ(PendingDialogAnswers(), 0u) << "windows answered that never came";
    DropDialogAnswers();
}

}  // namespace quendal::testing
