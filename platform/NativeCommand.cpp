/*
 * Builds, before the fork, the byte vectors execve needs in QProcess's child process. The program,
 * each argument and each chosen variable go through nativePath into owned QByteArrays, and argv_
 * and envp_ point into them. isNeeded decides whether this path is taken by comparing QProcess's
 * encoding with nativePath.
 */
#include "platform/NativeCommand.h"

#include "platform/FileAttributes.h"

#include <QFile>
#include <QSet>

#include <algorithm>

#include <unistd.h>

extern char** environ;

namespace {

// What QProcess makes of a text it hands to a program.
bool keptByQProcess(const QString& text)
{
    // Equal bytes mean QProcess can be handed the text unchanged.
    return QFile::encodeName(text) == nativePath(text);
}

// The pointers stay valid only while `texts` is neither resized nor destroyed. The trailing null
// ends the vector, as execve requires.
std::vector<char*> pointersTo(std::vector<QByteArray>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (QByteArray& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

bool NativeCommand::isNeeded(const QString& program, const QStringList& arguments)
{
    return !keptByQProcess(program) || !std::all_of(arguments.cbegin(), arguments.cend(), keptByQProcess);
}

NativeCommand::NativeCommand(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    arguments_.reserve(size_t(arguments.size()) + 1);
    arguments_.push_back(nativePath(program));
    for (const QString& argument : arguments)
        arguments_.push_back(nativePath(argument));
    argv_ = pointersTo(arguments_);
    if (environment.isEmpty())
        return;

    // QProcessEnvironment reads the process's variables with replacement; one that it holds
    // unchanged is taken as the bytes the process has.
    QSet<QString> kept;
    // Walks the real environment in its own order. A name that appears twice keeps only its first
    // entry, through `kept`.
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArrayView bytes(*entry);
        const qsizetype equals = bytes.indexOf('=');
        // An entry with no '=' or an empty name is skipped. Such a name, if `environment` holds
        // it, is encoded below.
        if (equals <= 0)
            continue;
        const QString name = QString::fromLocal8Bit(bytes.first(equals));
        if (kept.contains(name) || !environment.contains(name)
            || environment.value(name) != QString::fromLocal8Bit(bytes.sliced(equals + 1)))
            continue;
        kept.insert(name);
        environment_.push_back(bytes.toByteArray());
    }
    for (const QString& name : environment.keys()) {
        if (!kept.contains(name))
            environment_.push_back(nativePath(name) + '=' + nativePath(environment.value(name)));
    }
    envp_ = pointersTo(environment_);
}

void NativeCommand::exec() const noexcept
{
    ::execve(argv_.front(), argv_.data(), envp_.empty() ? environ : envp_.data());
}
