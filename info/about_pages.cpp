#include "info/about_pages.h"

#include <QFile>

// Registers the page texts of this static library with the resource system;
// it must be done outside any namespace.
static void RegisterInfoPageResources()
{
    Q_INIT_RESOURCE(info_pages);
}

namespace volmar {

namespace {

const std::array<AboutPage, AboutPageCount> Pages = {{
    {"Kontakt", ":/info/pages/00_kontakt.txt", PageLook::Contact},
    {"AGB", ":/info/pages/01_agb.txt", PageLook::Plain},
    {"Preise", ":/info/pages/02_preise.txt", PageLook::Plain},
    {"Haftung", ":/info/pages/03_haftung.txt", PageLook::Plain},
    {"Programmübersicht", ":/info/pages/04_uebersicht.txt", PageLook::Plain},
    {"Nordix (Dos)", ":/info/pages/05_nordix.txt", PageLook::Plain},
    {"Lumara'  Icons (Win)", ":/info/pages/06_lumara_icons.txt", PageLook::Plain},
    {"Lumara' Wavs (Win)", ":/info/pages/07_lumara_wavs.txt", PageLook::Plain},
    {"Lumara' Vocs (Dos)", ":/info/pages/08_lumara_vocs.txt", PageLook::Plain},
    {"Tavero (Dos)", ":/info/pages/09_tavero.txt", PageLook::Plain},
    {"Zorbik (Dos)", ":/info/pages/10_zorbik.txt", PageLook::Plain},
    {"Fernic (Dos)", ":/info/pages/11_fernic.txt", PageLook::Plain},
}};

}  // namespace

const std::array<AboutPage, AboutPageCount>& AboutPages()
{
    return Pages;
}

QStringList AboutPageLines(int index)
{
    if (index < 0 || index >= AboutPageCount)
        return {};
    static const bool registered = [] {
        RegisterInfoPageResources();
        return true;
    }();
    (void)registered;

    QFile file(QString::fromLatin1(Pages[static_cast<std::size_t>(index)].Resource));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // Every line of a page file ends with a line feed, the last one included.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

}  // namespace volmar
