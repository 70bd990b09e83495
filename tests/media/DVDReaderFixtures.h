// A small DVD-video volume made at test time: two NTSC clips (2 s and one frame) authored with
// dvdauthor into one title set of two titles, as a folder and as a UDF image (genisoimage).
#pragma once

#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace dvdtest {

// The palette written into the first title, as dvdauthor takes it (Y Cr Cb in hex per line).
inline QList<uint32_t> fixturePalette()
{
    QList<uint32_t> palette;
    for (uint32_t i = 0; i < 16; ++i)
        palette << ((0x10 + i * 13) << 16 | (0x80 - i) << 8 | (0x40 + i * 7));
    return palette;
}

inline bool runTool(const QString &program, const QStringList &args, const QString &workDir,
                    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return false;
    QProcess process;
    process.setProgram(path);
    process.setArguments(args);
    process.setWorkingDirectory(workDir);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s failed: %s", qUtf8Printable(program), process.readAll().constData());
        return false;
    }
    return true;
}

inline QString makeDvdClip(const kvtest::FixtureDir &dir, const QString &name, const QString &limit)
{
    const QString out = dir.file(name);
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=720x480:rate=30000/1001"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=440:sample_rate=48000"),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=f=660:sample_rate=48000"), QStringLiteral("-map"), QStringLiteral("0:v"),
                     QStringLiteral("-map"), QStringLiteral("1:a"), QStringLiteral("-map"), QStringLiteral("2:a")};
    args += limit.split(QLatin1Char(' '));
    args += {QStringLiteral("-target"), QStringLiteral("ntsc-dvd"), QStringLiteral("-b:v"), QStringLiteral("1500k"), out};
    return kvtest::runFfmpeg(args, out) ? out : QString();
}

struct DvdFixture {
    QString folder;   // <dir>/MYDISC (holding VIDEO_TS)
    QString videoTs;  // <dir>/MYDISC/VIDEO_TS
    QString iso;      // UDF image with the volume id "KVDVD"
    QString clip;     // the 2 s clip
};

// Title 1: a 2 s clip, a one-frame clip, another 2 s clip (three video objects, so three
// runs); title 2: the first clip again (its video object is shared). Two audio streams, "de"
// and one without a language; one "fr" subpicture stream.
inline bool makeDvd(const kvtest::FixtureDir &dir, DvdFixture *fixture)
{
    const QString a = makeDvdClip(dir, QStringLiteral("a.mpg"), QStringLiteral("-t 2"));
    const QString b = makeDvdClip(dir, QStringLiteral("b.mpg"), QStringLiteral("-frames:v 1 -t 0.034"));
    const QString c = makeDvdClip(dir, QStringLiteral("c.mpg"), QStringLiteral("-t 2"));
    if (a.isEmpty() || b.isEmpty() || c.isEmpty())
        return false;
    QFile palette(dir.file(QStringLiteral("palette.yuv")));
    if (!palette.open(QIODevice::WriteOnly))
        return false;
    for (uint32_t entry : fixturePalette())
        palette.write(QByteArray::number(entry, 16).rightJustified(6, '0') + '\n');
    palette.close();

    const QString xml = QStringLiteral(
        "<dvdauthor dest=\"MYDISC\">\n <vmgm/>\n <titleset>\n  <titles>\n"
        "   <video format=\"ntsc\" aspect=\"4:3\"/>\n   <audio lang=\"de\"/>\n   <audio/>\n"
        "   <subpicture lang=\"fr\"/>\n"
        "   <pgc palette=\"palette.yuv\">\n    <vob file=\"a.mpg\"/>\n    <vob file=\"b.mpg\"/>\n"
        "    <vob file=\"c.mpg\"/>\n   </pgc>\n"
        "   <pgc>\n    <vob file=\"a.mpg\"/>\n   </pgc>\n"
        "  </titles>\n </titleset>\n</dvdauthor>\n");
    QFile control(dir.file(QStringLiteral("dvd.xml")));
    if (!control.open(QIODevice::WriteOnly))
        return false;
    control.write(xml.toUtf8());
    control.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VIDEO_FORMAT"), QStringLiteral("NTSC"));
    if (!runTool(QStringLiteral("dvdauthor"), {QStringLiteral("-x"), QStringLiteral("dvd.xml")}, dir.path(), env))
        return false;
    fixture->folder = dir.file(QStringLiteral("MYDISC"));
    fixture->videoTs = fixture->folder + QStringLiteral("/VIDEO_TS");
    fixture->clip = a;
    fixture->iso = dir.file(QStringLiteral("disc.iso"));
    return runTool(QStringLiteral("genisoimage"),
                   {QStringLiteral("-quiet"), QStringLiteral("-dvd-video"), QStringLiteral("-udf"), QStringLiteral("-V"),
                    QStringLiteral("KVDVD"), QStringLiteral("-o"), fixture->iso, fixture->folder},
                   dir.path());
}

// Copies a folder tree (files only one level deep below VIDEO_TS) to a new place.
inline bool copyVideoTs(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo &info : QDir(from).entryInfoList(QDir::Files)) {
        if (!QFile::copy(info.absoluteFilePath(), to + QLatin1Char('/') + info.fileName()))
            return false;
    }
    return true;
}

} // namespace dvdtest
