// The frame of the treemap page: its styles and its script, which lays the
// tiles out with the same squarified layout and the same sizes as the
// window (treemap/treemap_layout.h) and answers hover, click, "zurück" and
// Backspace. The data of one tree goes in as JSON.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace volmar {

// Writes the page titled `title` (HTML-safe UTF-8 is made of it here) with
// `dataJson` (JSON in which no "<" appears) as its data.
void WritePage(std::ostream& out, const std::string& title, const std::string& dataJson);

// The bytes of the page without its data.
[[nodiscard]] std::size_t PageScriptBytes();

}  // namespace volmar
