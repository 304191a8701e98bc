// The text a person reads in the XHTML of a mind-map rich content (notes and rich node text).
#pragma once

#include <string>
#include <string_view>

// Renders well-formed markup as plain text in the system code page: paragraphs, line breaks,
// list items, table rows, divisions and headings end lines (joined by "\n"), runs of white space
// collapse as HTML shows them (a no-break space is kept as a plain space), entities and
// character references are decoded ('?' for what the code page cannot hold), and head, script,
// style and comments are dropped. Markup without an html element is plain text: its entities are
// decoded and everything else stays as it is.
std::string HtmlToText(std::string_view sMarkup);
