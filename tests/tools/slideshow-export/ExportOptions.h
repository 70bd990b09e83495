// The command line of slideshow-export, parsed and checked before anything is built:
//   slideshow-export [--size WxH] [--fps N] [--bitrate KBPS] [--motion NAME] [--transition NAME]
//                    [--slideshow NAME --group N] [--music FILE]... [--voice FILE@SECONDS]...
//                    [--title TEXT@START-END]... [--title-template NAME] --out FILE.mov MEDIA...
// or, for a video DVD (the frame size, rate and bit rate are the DVD's own):
//   slideshow-export --dvd ntsc|pal --aspect 16:9|4:3 [--menu NAME [--menu-duration SECONDS] | --no-menu]
//                    --dvd-output folder|package|iso|disc --dvd-name NAME [--burn-device ADDRESS]
//                    [--force] [--out PATH] ...same slideshow options... MEDIA...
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
    QString titleTemplate;
    int group = 0;
    QStringList music;
    QList<Voice> voices;
    QList<Title> titles;
    QString out;
    QStringList media;
    QString project;       // a saved project's folder: its timeline in place of MEDIA
    bool sizeGiven = false;

    // A DVD export when dvdStandard is set.
    enum class DVDOutput { None, Folder, Package, Image, Disc };
    enum class DVDStandard { None, NTSC, PAL };
    DVDStandard dvdStandard = DVDStandard::None;
    int dvdAspect = 0;            // 0 for 4:3, 1 for 16:9
    bool dvdMenu = true;          // --no-menu clears it
    QString dvdMenuName;          // empty: the default template
    double dvdMenuDuration = 0;   // seconds of each menu page; 0: the template's own
    DVDOutput dvdOutput = DVDOutput::None;
    QString dvdName;
    QString burnDevice;
    bool force = false; // replace an existing DVD folder or image, erase a rewritable disc holding data

    bool isDVD() const { return dvdStandard != DVDStandard::None; }
};

// Parses the arguments (without the program name). False with a one-line reason for a
// malformed command line, also for titles whose times overlap (the text track shows one title
// at a time); files and templates are checked later, when they are opened.
bool parseExportOptions(const QStringList &arguments, ExportOptions *options, QString *error);

QString exportUsage();
