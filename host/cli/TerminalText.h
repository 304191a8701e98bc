// Text from outside (file names, task titles, a plug-in's or a server's messages) as the host
// prints it on a terminal: a control character in it could move the cursor, retitle the window
// or ring the bell, so every one is shown as '?', as ls does for names it prints to a terminal.
#pragma once

#include <string>
#include <string_view>

// The text with each C0 control character, DEL, C1 control character (U+0080 to U+009F) and
// byte that is no part of valid UTF-8 shown as '?'. Line breaks are kept only when bKeepLines
// is true (a message of several lines); tabs never.
std::string EscapeForTerminal(std::string_view sText, bool bKeepLines = false);
