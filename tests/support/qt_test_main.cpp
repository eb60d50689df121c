// The main() of the test programs that drive windows: one QApplication for the whole run,
// before any widget exists.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

int main(int argc, char** argv) {
    // Test discovery runs the binary without ctest's environment.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A data folder of the run's own, so that a template the developer keeps is never found;
    // a configuration folder too, for what Qt's own file dialog remembers.
    QTemporaryDir data, config, runtime;
    setenv("XDG_DATA_HOME", data.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    // Without one (discovery at build time), Qt warns on every start.
    if (!std::getenv("XDG_RUNTIME_DIR"))
        setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
