// Shows every window of the program at once and keeps them up until its standard input
// closes: what a11y_names.py walks over AT-SPI. Prints "ready" once the last one stands.
#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <cstdio>

#include "tests/ui/every_window.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: a11y_probe FORM_AU_DEF\n");
        return 2;
    }
    QApplication app(argc, argv);
    quendal::testing::EveryWindow all(argv[1]);
    all.ShowProgressThen([](QWidget*) {
        QEventLoop loop;
        QSocketNotifier input(0, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        std::puts("ready");
        std::fflush(stdout);
        loop.exec();
    });
    return 0;
}
