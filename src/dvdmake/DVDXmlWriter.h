// A small XML writer for the DVD tools' control files (dvdauthor, spumux). Attribute values and
// text are always escaped; element and attribute names must be plain names. It writes no XML
// declaration and no indentation: the caller places line breaks where the tools' texts want them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class DVDXmlWriter {
public:
    using Attributes = QList<std::pair<QString, QString>>;

    // "<name a=\"v\">"; closed later by endElement().
    void startElement(const QString &name, const Attributes &attributes = {});
    // "</name>" for the innermost open element; does nothing when none is open.
    void endElement();
    // "<name a=\"v\" />".
    void emptyElement(const QString &name, const Attributes &attributes = {});
    // "<name>text</name>".
    void textElement(const QString &name, const QString &text);
    void characters(const QString &text);
    void lineBreak();

    // Closes what is still open and returns the text.
    QString finish();
    const QString &text() const { return out_; }

    static QString escapeText(const QString &text);
    static QString escapeAttribute(const QString &text);

private:
    void writeTag(const QString &name, const Attributes &attributes);

    QString out_;
    QStringList open_;
};
