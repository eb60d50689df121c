#include "app/form_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "app/command_line.h"
#include "app/hand_over.h"
#include "form/template_search.h"
#include "mail/settings_file.h"
#include "platform/exe_path.h"
#include "platform/printable.h"
#include "platform/program_io.h"
#include "platform/user_folders.h"
#include "ui/app_resources.h"
#include "ui/form_window.h"
#include "ui/quit_when_painted.h"
#include "ui/system_font.h"
#include "ui/visible_indicators.h"

namespace quendal {
namespace {

// Qt's own texts (file dialogs, the overwrite question, standard buttons) in Japanese, as
// the rest of the program speaks.
void LoadQtTranslations(QApplication& app, QTranslator& translator) {
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QLocale::setDefault(japanese);
    if (translator.load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&translator);
}

}  // namespace

bool FormApp::TakeInstanceLock() {
    exeBaseName_ = ExecutableBaseName();
    instanceLock_ = InstanceLock::Acquire(exeBaseName_);
    // A marker that cannot be set up stops nobody: the program runs as if alone.
    return instanceLock_.state() != InstanceLock::State::HeldElsewhere;
}

int FormApp::Run(int& argc, char** argv) {
    const std::string program = argc > 0 ? BaseNameOf(argv[0]) : "quendal";
    // UTF-8 on every system (Windows: from the wide command line); the program's name left out.
    std::vector<std::string> args = ProgramArguments(argc, argv);
    if (!args.empty()) args.erase(args.begin());
    const CommandLine line = ParseCommandLine(args);
    switch (line.action) {
        case CommandLine::Action::Help: {
            const TemplatePlaces places = TemplatePlaces::FromEnvironment();
            std::fputs(UsageText(program, UserDataFolder(places), places.installedDataDir).c_str(),
                       stdout);
            return 0;
        }
        case CommandLine::Action::Version:
            std::fputs(VersionText(program).c_str(), stdout);
            return 0;
        case CommandLine::Action::Usage:
            std::fprintf(stderr, "%s: %s\nusage: %s [FILE.zrg] | --help | --version\n",
                         program.c_str(), Printable(line.error).c_str(), program.c_str());
            return 64;
        case CommandLine::Action::Run:
            break;
    }
    // Bytes throughout: a QString would turn what is not UTF-8 into U+FFFD, another name.
    const QByteArray file =
        line.file.empty() ? QByteArray()
                          : QByteArray::fromStdString(AbsoluteFilePath(line.file, CurrentFolder()));

    // Checked before the window toolkit starts, so that a second start ends before any
    // window exists.
    if (!TakeInstanceLock()) {
        QCoreApplication core(argc, argv);
        const QString socket = InstanceSocketPath(instanceLock_.folder(), exeBaseName_);
        if (HandOver(socket, file, LaunchToken(), std::chrono::seconds(5)) || file.isEmpty())
            return 0;
        // The path's bytes as zrgtool quotes them: a name may hold what steers a terminal.
        std::fprintf(stderr, "%s: already running, and the running window did not take %s\n",
                     program.c_str(), Printable(file.toStdString()).c_str());
        return 1;
    }
    // Running on is better than not running, but a second copy may now save over this one's
    // file unseen, so the person is told.
    if (instanceLock_.state() == InstanceLock::State::Unavailable)
        std::fprintf(stderr, "%s: the single-instance rule is off: %s\n", program.c_str(),
                     Printable(instanceLock_.error()).c_str());

    QApplication qt(argc, argv);
    if (!exeBaseName_.empty()) QApplication::setApplicationName(QString::fromUtf8(exeBaseName_));
    QApplication::setDesktopFileName(QStringLiteral("quendal"));
    QApplication::setWindowIcon(AppIcon());
    UseVisibleIndicators();
    UseJapaneseUiFont();
    QTranslator qtTexts;
    LoadQtTranslations(qt, qtTexts);

    // Where the settings live is chosen once, here; the windows are handed it.
    const SettingsFile settings = SettingsFile::OfThisProgram();
    FormWindow window(settings);
    FormFileOpener opener(window);
    std::optional<InstanceServer> ear;
    if (instanceLock_.held()) {
        ear.emplace();
        if (ear->Listen(InstanceSocketPath(instanceLock_.folder(), exeBaseName_)))
            QObject::connect(&*ear, &InstanceServer::handedOver, &opener,
                             &FormFileOpener::OpenHandedOver);
    }
    // Before the named file: the typing a crash left is offered first, over the window.
    QTimer::singleShot(0, &window, &FormWindow::offerLeftAutosaves);
    opener.Open(file);

    // QUENDAL_QUIT_WHEN_SHOWN: start-up measurements end the run after the first frame.
    std::optional<QuitWhenPainted> quit;
    if (std::getenv("QUENDAL_QUIT_WHEN_SHOWN")) quit.emplace(window);
    window.show();
    return qt.exec();
}

}  // namespace quendal
