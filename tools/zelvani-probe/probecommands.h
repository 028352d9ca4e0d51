#pragma once

#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>

// One sub-command of the probe: gets its own arguments (without the command name), prints
// to stdout, returns the process exit code.
struct ProbeCommand {
    const char *name;
    const char *usage;
    std::function<int(const QStringList &args)> run;
};

// Every command module adds itself here.
QList<ProbeCommand> &probeCommands();

struct ProbeCommandRegistration {
    explicit ProbeCommandRegistration(ProbeCommand command) { probeCommands().append(std::move(command)); }
};

// "--name VALUE" lookup; empty when absent.
QString optionValue(const QStringList &args, const QString &option);
bool hasFlag(const QStringList &args, const QString &flag);
// Arguments that are neither options nor option values.
QStringList positionalArgs(const QStringList &args, const QStringList &optionsWithValues);

void printLine(const std::string &text);
// One JSON value as a line (indent -1) or indented; text that is not UTF-8 is replaced.
void printJson(const nlohmann::ordered_json &json, int indent = -1);

inline std::string text(const QString &value)
{
    return value.toStdString();
}

// A missing or bad argument: prints the problem (when given) and the command's own usage line with
// its options to stderr, and gives the exit code 2. The options of every command line are checked
// against its usage line before the command runs (unknown options, options without their value).
int usageError(const char *command, const QString &problem = {});
