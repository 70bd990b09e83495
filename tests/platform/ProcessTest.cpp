/*
 * Runs small Unix programs as child processes and checks how their end is reported and whether
 * their data arrives intact. A child is run either in one call through execute, or by setting up a
 * Process and calling run, which blocks until the child has ended and returns the result. Because
 * run blocks, cancelling takes a second thread. The tools are named by absolute path and must be
 * installed there.
 */
#include "platform/foundation/Process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

TEST(Process, ExitStatusStderrAndRefusals)
{
    struct Case { const char *what; QString program; QStringList args; bool started; int exitCode; QByteArray stderrText; };
    const Case cases[] = {
        {"success", QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")}, true, 0, {}},
        {"exit code and stderr", QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo oops >&2; exit 3")}, true, 3, "oops\n"},
        {"arguments are not parsed by a shell", QStringLiteral("/bin/echo"), {QStringLiteral("$HOME; rm -rf /")}, true, 0, {}},
        {"relative program refused", QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")}, false, -1, {}},
        {"missing program", QStringLiteral("/no/such/program"), {}, false, -1, {}},
    };
    for (const Case &c : cases) {
        const kv::Process::Result r = kv::Process::execute(c.program, c.args);
        EXPECT_EQ(r.started, c.started) << c.what;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(r.standardError, c.stderrText) << c.what;
        EXPECT_EQ(r.ok(), c.started && c.exitCode == 0) << c.what;
        // A child that started and returned 3 needs an error text too, not just one that never
        // started.
        if (!r.ok()) {
            EXPECT_FALSE(r.errorString.isEmpty()) << c.what;
        }
    }
    EXPECT_EQ(kv::Process::execute(QStringLiteral("/bin/echo"), {QStringLiteral("$HOME; x")}).standardOutput, QByteArray("$HOME; x\n"));
    // $$ is the shell's own process number, so the shell dies by a signal rather than by an exit.
    const auto crashed = kv::Process::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -SEGV $$")});
    EXPECT_TRUE(crashed.crashed);
    EXPECT_FALSE(crashed.ok());
}

TEST(Process, ExplicitEnvironmentAndStandardStreams)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("ONLY"), QStringLiteral("this"));
    // The given environment replaces the inherited one instead of adding to it.
    EXPECT_EQ(kv::Process::execute(QStringLiteral("/usr/bin/env"), {}, env).standardOutput, QByteArray("ONLY=this\n"));

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    kv::Process cat(QStringLiteral("/bin/cat"), {});
    QByteArray big(3 << 20, 'x'); // larger than a pipe's buffer both ways
    cat.setStandardInputData(big);
    cat.setStandardOutputFile(out);
    ASSERT_TRUE(cat.run().ok());
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), big);

    kv::Process fromFile(QStringLiteral("/usr/bin/wc"), {QStringLiteral("-c")});
    fromFile.setStandardInputFile(out);
    // wc ends its count with a newline and pads it with spaces on some systems, hence the
    // trimming.
    EXPECT_EQ(fromFile.run().standardOutput.trimmed(), QByteArray::number(big.size()));
}

TEST(Process, CancelFromAnotherThreadAndTimeLimit)
{
    kv::Process sleeper(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    std::thread canceller([&] {
        // The process number is 0 until the child starts, so this wait keeps cancel from coming
        // before there is a child to end.
        while (sleeper.processId() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sleeper.cancel();
    });
    QElapsedTimer timer;
    timer.start();
    const auto r = sleeper.run();
    canceller.join();
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.ok());
    // A limit far below the 30 seconds of sleep shows that the child was ended and not waited out.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(sleeper.processId(), 0);

    kv::Process slow(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    slow.setTimeoutMs(100);
    const auto t = slow.run();
    EXPECT_TRUE(t.timedOut);
    EXPECT_FALSE(t.ok());
}
