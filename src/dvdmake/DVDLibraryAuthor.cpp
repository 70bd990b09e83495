// The dvdauthor project text of a DVD project. The play logic lives in the commands:
//   g1  number of the menu page last shown (0 = none)
//   g2  1 while a title returns to the root menu; the root menu clears it
//   g3  0 on every page, 1 at a title's end (informational)
//   g4  scratch for keeping the highlighted button within the page's buttons
// The root menu is the last menu program chain of the title set, after the pages.
#include "dvdmake/DVDLibrary.h"

#include "dvdmake/DVDXmlWriter.h"

namespace {

void writeStreamHeader(DVDXmlWriter &xml, const DVDLibrary &dvd)
{
    // Used for both menus and titles so the two agree. The height is printed without decimals,
    // giving for example 720x576.
    xml.emptyElement(QStringLiteral("video"),
                     {{QStringLiteral("aspect"), dvd.aspectType() == 1 ? QStringLiteral("16:9") : QStringLiteral("4:3")},
                      {QStringLiteral("resolution"), QStringLiteral("720x%1").arg(dvd.dvdVideoSize().height(), 0, 'f', 0)}});
    xml.emptyElement(QStringLiteral("audio"), {{QStringLiteral("lang"), QStringLiteral("en")}});
}

} // namespace

int64_t DVDLibrary::menuNumber(const DVDMenu *menu) const
{
    // Without this check a null argument would match a null entry in the list and get a real
    // number.
    if (!menu)
        return 0;
    for (qsizetype i = 0; i < menus_.size(); ++i) {
        if (menus_[i].get() == menu)
            return i + 1;
    }
    return 0;
}

int64_t DVDLibrary::titleNumber(const DVDTitleSource *title) const
{
    if (!title)
        return 0;
    for (qsizetype i = 0; i < titles_.size(); ++i) {
        if (titles_[i].get() == title)
            return i + 1;
    }
    return 0;
}

std::shared_ptr<DVDTitleSource> DVDLibrary::jumpForTitle(const std::shared_ptr<DVDTitleSource> &title) const
{
    // The number is position + 1, so it doubles as the index of the following title: title 1 of 3
    // leads to titles_[1]. The last title, or one outside the project, has no successor.
    const int64_t number = titleNumber(title.get());
    if (number == 0 || number >= titles_.size())
        return nullptr;
    if (playTitleSequence_ || isNoMenu())
        return titles_[number];
    return nullptr;
}

QString DVDLibrary::actionForTitle(const std::shared_ptr<DVDTitleSource> &title) const
{
    // A following title is played directly. Otherwise, with no menu and no looping, the command
    // only resets g1 and jumps nowhere. In the remaining cases it calls the root menu with g2 set,
    // so that g1 survives there; when there are no pages, the root menu goes back to title 1, and
    // that is how loopVideo repeats a disc without menus.
    if (const auto next = jumpForTitle(title))
        return QStringLiteral("jump title %1;").arg(titleNumber(next.get()));
    if (isNoMenu() && !loopVideo_)
        return QStringLiteral("g1=0;");
    return QStringLiteral("g2=1;g3=1; call menu entry root;");
}

QString DVDLibrary::actionForButton(const std::shared_ptr<DVDMenuItem> &item) const
{
    if (!item)
        return {};
    // A menu target wins over a title. A target that is not part of this project has number 0 and
    // ends in an empty command.
    if (const int64_t page = menuNumber(item->jumpMenu().get()))
        return QStringLiteral("jump menu %1;").arg(page);
    if (const int64_t title = titleNumber(item->jumpTitle().get()))
        return QStringLiteral("jump title %1;").arg(title);
    return {};
}

QString DVDLibrary::authorContent() const
{
    DVDXmlWriter xml;
    xml.startElement(QStringLiteral("dvdauthor"), {{QStringLiteral("allgprm"), QStringLiteral("yes")}});
    xml.lineBreak();

    // Video manager: start with title 1 or with the root menu.
    xml.startElement(QStringLiteral("vmgm"));
    // With g1 and g2 at zero, a start through the root menu falls through to page 1.
    xml.textElement(QStringLiteral("fpc"), QStringLiteral("g1=0;g2=0;g3=0;")
                                               + (playFirstTitle_ ? QStringLiteral("jump title 1;")
                                                                  : QStringLiteral("jump titleset 1 menu entry root;")));
    xml.endElement();
    xml.lineBreak();

    xml.startElement(QStringLiteral("titleset"));
    xml.startElement(QStringLiteral("menus"));
    xml.lineBreak();
    writeStreamHeader(xml, *this);
    const qsizetype pageCount = menus_.size();
    QString rootLines;
    for (qsizetype i = 0; i < pageCount; ++i) {
        const auto &page = menus_[i];
        const QList<std::shared_ptr<DVDMenuItem>> items = page ? page->items() : QList<std::shared_ptr<DVDMenuItem>>();
        qsizetype buttonCount = 0;
        // Counts by the same test as the button loop below, so the limit in the pre command equals
        // the number of button elements written.
        for (const auto &item : items)
            buttonCount += (item && item->hasJump()) ? 1 : 0;

        xml.startElement(QStringLiteral("pgc"));
        // The player's button register holds the button number times 1024, hence the division and
        // multiplication. Arriving with button 3 highlighted reads 3072, so g4 is 3; on a page
        // with 2 buttons that is out of range, g4 becomes 1 and 1024 is written back.
        xml.textElement(QStringLiteral("pre"),
                        QStringLiteral("g1=%1;g3=0;g4=button;g4=g4/1024; if ( g4 lt 1 || g4 gt %2 ) g4=1;g4=g4*1024;button=g4; ")
                            .arg(i + 1)
                            .arg(buttonCount));
        // File names count from 0 while jump commands count from 1: the first page is menu0.dvd
        // but is reached by "jump menu 1".
        xml.emptyElement(QStringLiteral("vob"), {{QStringLiteral("file"), QStringLiteral("menu%1.dvd").arg(i)}});
        for (qsizetype j = 0; j < items.size(); ++j) {
            if (!items[j] || !items[j]->hasJump())
                continue;
            // j is the position among all items, so skipped items leave gaps: on the second page,
            // items 0 and 2 become b10 and b12.
            xml.startElement(QStringLiteral("button"), {{QStringLiteral("name"), QStringLiteral("b%1%2").arg(i).arg(j)}});
            xml.characters(u' ' + actionForButton(items[j]) + u' ');
            xml.endElement();
        }
        // When a page has played out, menuLoop repeats it; otherwise the next page follows and the
        // last wraps round, so three pages run 1, 2, 3, 1.
        int64_t next = 1;
        if (menuLoop_)
            next = i + 1;
        else if (i + 2 <= pageCount)
            next = i + 2;
        xml.textElement(QStringLiteral("post"), QStringLiteral("jump menu %1;").arg(next));
        xml.endElement();
        xml.lineBreak();
        rootLines += QStringLiteral("if (g1 == %1) jump menu %1;").arg(i + 1);
    }

    // Root menu: back from a title (g2 = 1) it shows the page the title was chosen from.
    QString root = QStringLiteral("if (g2 == 0) g1=0; g2=0; ") + rootLines;
    // With two pages and a title chosen on page 2, g1 is 2 and g2 is 1: g1 is kept, g2 is cleared
    // and menu 2 is shown. With g2 at 0, g1 is zeroed first, no page line matches and this
    // fallback shows menu 1. It also catches a g1 beyond the last page.
    if (pageCount > 0)
        root += QStringLiteral("if (g1 == 0 || g1 > %1) jump menu 1;").arg(pageCount);
    else
        root += QStringLiteral("jump title 1;");
    // Has to stay behind the pages: placed before them it would become menu 1 and shift each page
    // number used in the jump commands.
    xml.startElement(QStringLiteral("pgc"), {{QStringLiteral("entry"), QStringLiteral("root")}});
    xml.textElement(QStringLiteral("pre"), root);
    xml.endElement();
    xml.lineBreak();
    xml.lineBreak();
    xml.endElement(); // menus

    xml.startElement(QStringLiteral("titles"));
    xml.lineBreak();
    writeStreamHeader(xml, *this);
    for (qsizetype k = 0; k < titles_.size(); ++k) {
        xml.startElement(QStringLiteral("pgc"));
        xml.emptyElement(QStringLiteral("vob"), {{QStringLiteral("file"), QStringLiteral("title%1.dvd").arg(k)}});
        // The commands are computed from the title's place in titles_, which also fixes its number
        // on the disc, so reordering titles changes both together.
        xml.textElement(QStringLiteral("post"), actionForTitle(titles_[k]));
        xml.endElement();
        xml.lineBreak();
    }
    xml.lineBreak();
    xml.endElement(); // titles
    xml.endElement(); // titleset
    xml.lineBreak();
    xml.endElement(); // dvdauthor
    return xml.finish();
}
