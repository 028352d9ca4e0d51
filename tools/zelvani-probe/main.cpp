#include "probecommands.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>

QList<ProbeCommand> &probeCommands()
{
    static QList<ProbeCommand> commands;
    return commands;
}

QString optionValue(const QStringList &args, const QString &option)
{
    const qsizetype at = args.indexOf(option);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

bool hasFlag(const QStringList &args, const QString &flag)
{
    return args.contains(flag);
}

QStringList positionalArgs(const QStringList &args, const QStringList &optionsWithValues)
{
    QStringList result;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (optionsWithValues.contains(args.at(i))) {
            ++i;
            continue;
        }
        if (args.at(i).startsWith(QStringLiteral("--")))
            continue;
        result.append(args.at(i));
    }
    return result;
}

void printLine(const std::string &text)
{
    std::cout << text << '\n';
}

static int usage()
{
    std::fprintf(stderr, "usage: zelvani-probe COMMAND [ARGS]\ncommands:\n");
    for (const ProbeCommand &command : probeCommands())
        std::fprintf(stderr, "  %s %s\n", command.name, command.usage);
    return 2;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The program's own names: its cache and config folders are the probe's too.
    QCoreApplication::setApplicationName(QStringLiteral("ZelvaniPlayer"));
    QCoreApplication::setOrganizationName(QStringLiteral("Zelvani"));
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString name = args.takeFirst();
    for (const ProbeCommand &command : probeCommands())
        if (name == QLatin1String(command.name))
            return command.run(args);
    return usage();
}
