// The command line of slideshow-export, parsed and checked before anything is built:
//   slideshow-export [--size WxH] [--fps N] [--bitrate KBPS] [--motion NAME] [--transition NAME]
//                    [--slideshow NAME --group N] [--music FILE]... [--voice FILE@SECONDS]...
//                    [--title TEXT@START-END]... --out FILE.mov MEDIA...
#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

struct ExportOptions {
    struct Voice {
        QString path;
        double start = 0;
    };
    struct Title {
        QString text;
        double start = 0;
        double end = 0;
    };

    QSize size{1280, 720};
    int fps = 30;
    int bitrateKbps = 8000;
    QString motion;     // template names as given (empty: the records' own defaults)
    QString transition;
    QString slideshow;
    int group = 0;
    QStringList music;
    QList<Voice> voices;
    QList<Title> titles;
    QString out;
    QStringList media;
};

// Parses the arguments (without the program name). False with a one-line reason for a
// malformed command line; files and templates are checked later, when they are opened.
bool parseExportOptions(const QStringList &arguments, ExportOptions *options, QString *error);

QString exportUsage();
