// The bash completion of taskhost, made from the option table (OptionTable.h) so that it
// offers exactly the options the help lists, each with its values.
#pragma once

#include <string>

// The whole script, as host/completion/taskhost.bash holds it.
std::string BashCompletionScript();
