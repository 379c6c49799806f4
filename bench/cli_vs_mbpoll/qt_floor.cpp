// The floor of a start with Qt Core: a program linked against the same Qt
// Core as qh7421d-cli that prints one line, as `qh7421d-cli --version` does.
// With --app it also makes the QCoreApplication every subcommand makes.
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--app") == 0) {
        const QCoreApplication app(argc, argv);
        std::printf("%s\n", qPrintable(QCoreApplication::applicationFilePath()));
        return 0;
    }
    std::printf("Qt %s\n", qVersion());
    return 0;
}
