/*
 * Runs the zelvani-probe command line. main takes the first argument as a command name and looks
 * it up in the list that probeCommands keeps. It checks the remaining options against the words of
 * that command's usage line, then hands the rest to the command. Helpers read option values, flags
 * and positional arguments, and print lines or JSON to standard output. Usage problems go to
 * standard error with exit code 2.
 */
#include "probecommands.h"

#include <QCoreApplication>
#include <QHash>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>

QList<ProbeCommand> &probeCommands()
{
    // A function-local static is built on its first call, so it exists whenever code first reaches
    // it.
    static QList<ProbeCommand> commands;
    return commands;
}

QString optionValue(const QStringList &args, const QString &option)
{
    const qsizetype at = args.indexOf(option);
    // Gives the word after the first occurrence of the option. It is empty when the option is
    // absent or is the last word, so ["--db", "x"] with "--db" gives "x".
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
            // Skips the option together with its value, so the value never counts as positional.
            ++i;
            continue;
        }
        // Drops flags and any unknown "--" word; single-dash words such as "-x" are kept as
        // positional.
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

void printJson(const nlohmann::ordered_json &json, int indent)
{
    // Invalid UTF-8 in strings is replaced rather than making dump throw.
    printLine(json.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

namespace {

const ProbeCommand *findCommand(const QString &name)
{
    // A linear search in which the first command with a matching name wins.
    for (const ProbeCommand &command : probeCommands())
        if (name == QLatin1String(command.name))
            return &command;
    return nullptr;
}

// The options a command's usage line names: "--x" with the word after it as its value ("--x V"),
// or a flag when the option closes its bracket or another bracket, bar or option follows.
QHash<QString, bool> usageOptions(const char *usage)
{
    QHash<QString, bool> options; // option -> takes a value
    const QStringList words = QString::fromLatin1(usage).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString word = words.at(i);
        const bool closes = word.endsWith(u']') || word.endsWith(u')');
        while (word.startsWith(u'[') || word.startsWith(u'('))
            word.remove(0, 1);
        if (!word.startsWith(QLatin1String("--")))
            continue;
        // A trailing '.' is also stripped, so "--x." in prose still names "--x".
        while (word.endsWith(u']') || word.endsWith(u')') || word.endsWith(u'.'))
            word.chop(1);
        const QString next = words.value(i + 1);
        // Example: "[--limit N] [--json]" makes "--limit" take a value, since "[--limit" does not
        // close and "N]" is a plain word. "--json" is a flag because "[--json]" closes its
        // bracket.
        const bool takesValue = !closes && !next.isEmpty() && !next.startsWith(u'[') && !next.startsWith(u'(')
                             && !next.startsWith(u'|') && !next.startsWith(QLatin1String("--"));
        options.insert(word, takesValue);
    }
    return options;
}

// What is wrong with the options of a command line, or nothing.
QString optionProblem(const ProbeCommand &command, const QStringList &args)
{
    const QHash<QString, bool> options = usageOptions(command.usage);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (!arg.startsWith(QLatin1String("--")))
            continue;
        const auto known = options.constFind(arg);
        if (known == options.constEnd())
            return QStringLiteral("unknown option ") + arg;
        // A value option counts as lacking its value when it is last, or when a known option
        // follows it. An unknown "--" word that follows is taken as the value.
        if (*known && (i + 1 >= args.size() || options.contains(args.at(i + 1))))
            return arg + QStringLiteral(" needs a value");
        // Steps over the value so it is not checked as an option itself.
        if (*known)
            ++i;
    }
    return {};
}

} // namespace

int usageError(const char *command, const QString &problem)
{
    if (!problem.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(problem));
    const ProbeCommand *found = findCommand(QString::fromLatin1(command));
    // For a command name that is not found, the usage text printed is empty.
    std::fprintf(stderr, "usage: zelvani-probe %s %s\n", command, found ? found->usage : "");
    return 2;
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
    // mid(1) drops the program's own path.
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString name = args.takeFirst();
    const ProbeCommand *command = findCommand(name);
    if (!command)
        return usage();
    // Options are checked before run, so a command only receives options its usage line names.
    if (const QString problem = optionProblem(*command, args); !problem.isEmpty())
        return usageError(command->name, problem);
    return command->run(args);
}
