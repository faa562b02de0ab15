// The twelve pages of the product information dialog: tab caption, look and
// fixed text of each. The texts are compiled into the program as resources,
// one UTF-8 file per page, one entry per line.
#pragma once

#include <array>

#include <QString>
#include <QStringList>

namespace volmar {

// How the text area shows a page.
enum class PageLook {
    Contact,  // yellow on teal, with a vertical scroll bar
    Plain,    // black on the window colour, no scroll bar
};

struct AboutPage {
    const char* Caption;   // tab caption, exactly as shown
    const char* Resource;  // resource path of the page text
    PageLook Look;
};

inline constexpr int AboutPageCount = 12;

// The pages in tab order; the index selects both the tab and the text.
[[nodiscard]] const std::array<AboutPage, AboutPageCount>& AboutPages();

// The help context number of a page: 500 plus its index. No help file is
// attached, so the numbers have no effect.
[[nodiscard]] constexpr int AboutPageHelpContext(int index) { return 500 + index; }

// The lines of page `index` (0 to 11) in their fixed order; an empty line is
// an empty entry. An index outside the range gives no lines.
[[nodiscard]] QStringList AboutPageLines(int index);

}  // namespace volmar
