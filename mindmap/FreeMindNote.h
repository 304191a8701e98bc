// How task comments are written as a FreeMind note, and the text a reader gets back from it.
#pragma once

#include <string>
#include <vector>

// The paragraphs of the note for these comments, one per line (a line ends at CR LF, LF or CR).
// White space that HTML would collapse or drop (at either end of a line, or after other white
// space) is written as no-break spaces, so the note shows the comments' spacing and empty lines;
// each paragraph is padded with one plain space on either side, which HTML does not show.
std::vector<std::string> GetNoteParagraphs(const std::string& sComments);

// The XHTML of that note: html with an empty head and a body of one p per paragraph.
std::string GetNoteMarkup(const std::string& sComments);

// What a reader of our note for these comments sees (HtmlToText of GetNoteMarkup): the comments
// with "\n" line breaks, tabs shown as spaces.
std::string GetNoteText(const std::string& sComments);

// True when GetNoteText(sComments) is sure to be sComments itself, known without building and
// reading the note: one line of bytes that HTML shows as they are, single spaces between words,
// none at either end. False says nothing.
bool NoteTextIsComments(const std::string& sComments);
