/*
 * Builds XML by appending to one string, with open_ as the stack of elements still to be closed.
 * Start, empty and text elements go through writeTag, which checks names and escapes attribute
 * values; characters() escapes text. finish() unwinds the stack, so the result is balanced even
 * when the caller left elements open.
 */
#include "dvdmake/DVDXmlWriter.h"

#include <QtGlobal>

namespace {

bool isPlainName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        // isLetterOrNumber also accepts letters outside ASCII, so the limit of 127 is needed as
        // well.
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.') || c.unicode() > 127)
            return false;
    }
    return !name.front().isDigit();
}

QString escape(const QString &text, bool attribute)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        // Only attribute values are delimited by double quotes, so text can keep them as they are.
        case '"':
            if (attribute)
                out += QLatin1String("&quot;");
            else
                out += c;
            break;
        // An XML parser turns raw line breaks and tabs in attributes into spaces; references such
        // as &#10; survive.
        case '\n':
        case '\t':
        case '\r':
            if (attribute)
                out += QStringLiteral("&#%1;").arg(c.unicode());
            else
                out += c;
            break;
        default:
            // Control characters cannot appear in XML 1.0 at all; drop them.
            if (c.unicode() >= 0x20)
                out += c;
            break;
        }
    }
    return out;
}

} // namespace

QString DVDXmlWriter::escapeText(const QString &text) { return escape(text, false); }

QString DVDXmlWriter::escapeAttribute(const QString &text) { return escape(text, true); }

void DVDXmlWriter::writeTag(const QString &name, const Attributes &attributes)
{
    Q_ASSERT(isPlainName(name));
    out_ += u'<';
    out_ += isPlainName(name) ? name : QStringLiteral("invalid");
    for (const auto &[key, value] : attributes) {
        // An attribute with an unusable name is left out whole, value included.
        if (!isPlainName(key))
            continue;
        out_ += u' ';
        out_ += key;
        out_ += QLatin1String("=\"");
        out_ += escapeAttribute(value);
        out_ += u'"';
    }
}

void DVDXmlWriter::startElement(const QString &name, const Attributes &attributes)
{
    writeTag(name, attributes);
    out_ += u'>';
    // Uses the same substitution as writeTag, so the closing tag matches the opening one.
    open_.append(isPlainName(name) ? name : QStringLiteral("invalid"));
}

void DVDXmlWriter::endElement()
{
    if (open_.isEmpty())
        return;
    out_ += QLatin1String("</") + open_.takeLast() + u'>';
}

void DVDXmlWriter::emptyElement(const QString &name, const Attributes &attributes)
{
    writeTag(name, attributes);
    out_ += QLatin1String(" />");
}

void DVDXmlWriter::textElement(const QString &name, const QString &text)
{
    startElement(name);
    characters(text);
    endElement();
}

void DVDXmlWriter::characters(const QString &text) { out_ += escapeText(text); }

void DVDXmlWriter::lineBreak() { out_ += u'\n'; }

QString DVDXmlWriter::finish()
{
    // Closes the innermost element first. A second call adds nothing and returns the same text.
    while (!open_.isEmpty())
        endElement();
    return out_;
}
