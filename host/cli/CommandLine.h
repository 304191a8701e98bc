// The command line of taskhost: its options, their parsing and the help texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "HostCommands.h"

struct COptionSpec;

// An option as it was given: its entry and the name it was given by ("-o", "--output").
struct CGivenOption {
    const COptionSpec* pSpec;
    std::string sSpelling;
};

struct CCommandLine {
    // The command word ("" when none was given) and the words after it.
    std::string sCommand;
    CommandArgs args;
    ImportOptions importOptions;
    // --codepage: the system code page of the plug-ins; UTF-8 loses no text.
    unsigned nCodePage = 65001;
    bool bHelp = false;
    bool bVersion = false;
    bool bQuiet = false;
    // --progress: the progress line also when standard error is no terminal.
    bool bProgress = false;
    // Every option given, in order, for CheckOptions.
    std::vector<CGivenOption> given;
};

// Reads the options and words; throws CUsageError for an unknown option or a missing value.
CCommandLine ParseCommandLine(int argc, char** argv);
// Refuses options that do not belong to the command or exclude each other (CUsageError).
void CheckOptions(const CCommandLine& line);
// --codepage's value: a code page number the platform knows (throws CUsageError).
unsigned ParseCodePage(std::string_view s);

// The version of the project, "0.1".
const char* HostVersion();
// The help of taskhost as a whole.
const char* GeneralHelpText();
// The help of one command with examples; null for a word that is no command.
const char* CommandHelpText(std::string_view sCommand);
